// Closing the main window: the close query (the scene editor, the preview,
// the settings store asked for and the settings saved), a request to end
// from outside, and what the window ends and keeps as it goes.
#include "ui/uiform.h"

#include "files/listtexts.h"
#include "files/widgets/fichierlistbox.h"
#include "platform/logging.h"
#include "settings/inputfiles.h"
#include "settings/widgets/optionsframe.h"
#include "settings/widgets/saveprefsform.h"
#include "ui/commandactions.h"
#include "ui/fullscreen.h"
#include "ui/listactions.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "video/graphs/viewgraph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace vidora {

bool TUIForm::FormCloseQuery()
{
    // Each step of closing goes on whatever the one before did: a preview
    // graph that fails to stop must not keep the settings from being saved.
    const auto step = [](const char *what, const std::function<void()> &run) {
        try {
            run();
        } catch (...) {
            qCWarning(lcUi) << what << "failed while closing:" << CurrentExceptionText();
        }
    };
    m_closedUnattended = UnattendedRun();
    step("the scene editor", [this] { SceneEditorCloseQuery(); });
    step("the preview", [this] { m_viewdm.CloseGraph(); });
    try {
        // Ended from outside, nobody may be there to answer: no store chosen
        // keeps the settings unsaved, as "do not save" would.
        if (m_settings.PreferencesMode == kPreferencesNone && !m_terminating) {
            std::unique_ptr<TSavePrefsForm> own;
            TSavePrefsForm *ask = m_savePrefs;
            if (!ask) {
                own = std::make_unique<TSavePrefsForm>(this);
                ask = own.get();
            }
            ask->Accepted = false;
            ask->exec();
            if (ask->Accepted) {
                if (QAbstractButton *button = OptionsFrame->rgPrefs->button(ask->Choice))
                    button->setChecked(true);
                m_settings.PreferencesMode = ask->Choice;
            } else if (!m_terminating) {
                return false;
            }
        }
        try {
            CollectPreferences();
        } catch (const PreferencesSaveError &error) {
            ShowSettingsSaveError(QString::fromUtf8(error.what()));
        }
    } catch (...) {
        // Closing goes on with what could be done.
        qCWarning(lcUi) << "a step of closing failed:" << CurrentExceptionText();
    }
    VueFrame->timer1->stop();
    m_al->Find(QStringLiteral("saInterrompreTous"))->Execute();
    m_commands->EndForClose();
    return true;
}

void TUIForm::ShowSettingsSaveError(const QString &error)
{
    const QString text = error + QStringLiteral("\nThe changes to the settings are lost.");
    if (UnattendedRun()) {
        TellUnattendedFailure(text);
        return;
    }
    if (m_terminating) {
        TellOnStdErr(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, kProgramName, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("SettingsSaveErrorBox"));
    box.exec();
}

void TUIForm::closeEvent(QCloseEvent *event)
{
    // A close asked for while the close query waits for an answer (a second
    // close box click, a quit from the question's own loop) is that close.
    if (m_inCloseQuery) {
        event->ignore();
        return;
    }
    bool close = m_closing;
    if (!close) {
        m_inCloseQuery = true;
        close = FormCloseQuery();
        m_inCloseQuery = false;
    }
    if (!close) {
        event->ignore();
        return;
    }
    const bool first = !m_closing;
    m_closing = true;
    // The video view comes back from the full-screen backdrop, which may
    // go before the window.
    m_fullScreen->Leave();
    event->accept();
    if (first && OnClosed)
        OnClosed();
}

void TUIForm::Terminate()
{
    m_terminating = true;
    // The questions open further down the stack end as their close box
    // would end them (the innermost first); the close query or command that
    // asked goes on from there.
    bool hidden = false;
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->hide();
        hidden = true;
    }
    if (m_inCloseQuery)
        return;
    // A window shown modally by a command (the AVI analyser) holds the
    // command's worker until its own loop has returned: the close, which
    // waits for that worker, comes once the loops below this call unwound.
    if (hidden)
        QTimer::singleShot(0, this, [this] { close(); });
    else
        close();
}

void TUIForm::FormDestroy()
{
    // Every worker ends before the window goes: the opener's thread is
    // asked to stop and joined with the list.
    TFichierListModel *model = Lframe->lf->ListModel();
    model->AbortOpen();
    Switch1->Stop();
    script1->Stop();
    if (m_settings.SaveListWhenQuit) {
        // The window is going: a list that cannot be kept is told on stderr,
        // as a failure of the unattended run that closed the window.
        QDir().mkpath(m_settings.PlaylistFolder);
        QString error;
        QStringList leftOut;
        const auto tell = [this](const QString &text) {
            if (m_closedUnattended)
                TellUnattendedFailure(text);
            else
                std::fprintf(stderr, "%s\n", qPrintable(text));
        };
        if (!m_lists->SavePlayList(DefaultPlayListPath(m_settings), error, leftOut))
            tell(error);
        else if (!leftOut.isEmpty())
            tell(PlayListLeftOutMessage(leftOut));
    }
}

} // namespace vidora
