/*
 * Binds the main window's list actions to the shared action table. An action that needs a name
 * works in two steps. Its preparation (Prepare) runs a dialog, and only an accepted choice stores
 * the name in ActionParams and sets ExecuteAllowed. Its command (Command) then reads ActionParams,
 * whatever set it. Openings set ScriptWaiting, and the model's openSkipped and openEnd signals
 * gather what was not listed into one box per opening. Both savers build the whole text first and
 * write it as UTF-16LE through WriteFileCommitted.
 */
#include "ui/listactions.h"

#include "files/listtexts.h"
#include "files/widgets/fichierlistbox.h"
#include "formats/datetime.h"
#include "formats/dsfunctions.h"
#include "settings/scripts.h"
#include "settings/settings.h"
#include "settings/widgets/dialogedits.h"
#include "settings/widgets/optionsframe.h"
#include "ui/actioncatalogue.h"
#include "ui/versiontexts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStorageInfo>

#include <utility>

namespace vidora {

namespace {

const QString kPlayListFilter = QStringLiteral("playlist (*.txt)");

// The root of the mounted volume holding the path ("/" when none is known).
QString VolumeRoot(const QString &path)
{
    // An empty path is looked up as "/", and a path on no valid volume also falls back to "/".
    const QStorageInfo volume(path.isEmpty() ? QStringLiteral("/") : path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

// Runs the dialog; its chosen files, or none when it was cancelled.
QStringList RunFileDialog(QFileDialog &dialog)
{
    // Any result but Accepted gives the empty list, which Accept ignores.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QString FolderWithSlash(const QString &folder)
{
    // "/home/v" becomes "/home/v/", while "/home/v/" and "" are returned as they are, so an empty
    // setting never turns into "/".
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString DefaultPlayListPath(const SettingValues &settings)
{
    // With an empty PlaylistFolder this is the bare default name.
    return FolderWithSlash(settings.PlaylistFolder) + kDefaultPlayListName;
}

ListActions::ListActions(TActionList &actions, SettingValues &settings, Parts parts)
    : m_al(actions), m_settings(settings), m_parts(std::move(parts))
{
    BindOpenActions();
    BindSaveActions();
    BindListEditing();
    BindListSettings();
    BindOpenReports();
}

ListActions::~ListActions() = default;

void ListActions::BindOpenReports()
{
    // This QObject is the context of both connections: when the unique_ptr deletes it, Qt drops
    // them, so their lambdas never reach a destroyed this.
    m_openReports = std::make_unique<QObject>();
    TFichierListModel *model = m_parts.model;
    QObject::connect(
        model, &TFichierListModel::openSkipped, m_openReports.get(),
        [this](const QString &path, const QString &reason) { OpenSkipped(path, reason); });
    QObject::connect(model, &TFichierListModel::openEnd, m_openReports.get(),
                     [this](int) { ShowOpenSkipped(); });
}

void ListActions::OpenSkipped(const QString &path, const QString &reason)
{
    const QString line = path + QStringLiteral(": ") + reason;
    // In an unattended run the line goes to standard error at once. It is kept for the box only
    // when the run does not quit.
    if (UnattendedRun())
        TellUnattendedFailure(line);
    if (!UnattendedRunQuits())
        m_skipped << line;
}

void ListActions::ShowOpenSkipped()
{
    if (m_skipped.isEmpty())
        return;
    // std::exchange empties m_skipped before the visibility check, so the next opening starts a
    // fresh list even when no box is shown.
    const QString text = OpenSkippedMessage(std::exchange(m_skipped, {}));
    // A window that is closing shows nothing more.
    if (!m_parts.window->isVisible())
        return;
    auto *box =
        new QMessageBox(QMessageBox::Warning, kProgramName, text, QMessageBox::Ok, m_parts.window);
    box->setObjectName(QStringLiteral("OpenSkippedBox"));
    // The box deletes itself once closed; open() returns at once, unlike exec().
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The opening's end goes on: a run waiting for it is not held by the box.
    box->open();
}

void ListActions::Command(const char *name, std::function<void()> run)
{
    // The stored lambda ignores its sender argument and holds its own copy of run.
    m_al.Plain(QString::fromUtf8(name))->Onexecute = [run](QObject *) { run(); };
}

void ListActions::Prepare(const char *name, std::function<void()> ask)
{
    m_al.Find(QString::fromUtf8(name))->Onprepare = [ask](QObject *) {
        // Only an accepted dialog lets the command run.
        ExecuteAllowed = false;
        ask();
    };
}

void ListActions::Accept(const QStringList &chosen)
{
    // A cancelled dialog or an empty first name leaves ExecuteAllowed false and ActionParams
    // unchanged.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    ActionParams = chosen;
    ExecuteAllowed = true;
}

void ListActions::Opening(const QString &status)
{
    if (!status.isEmpty())
        m_parts.setStatusText(status);
    ScriptWaiting = true;
}

void ListActions::BindOpenActions()
{
    TFichierListModel *model = m_parts.model;
    Prepare("saOuvrirFichiers", [this] {
        QFileDialog dialog(m_parts.window, QString(), m_settings.FolderToOpenFiles);
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(QStringLiteral("Files avi (*.avi)"));
        Accept(RunFileDialog(dialog));
    });
    Command("saOuvrirFichiers", [this, model] {
        // Empty names are dropped, so a value of only empty names opens nothing and leaves the
        // status text as it was.
        QStringList paths = ActionParams;
        paths.removeAll(QString());
        if (paths.isEmpty())
            return;
        Opening(QStringLiteral("Opening avi files"));
        model->OpenFichiers(paths);
    });

    Prepare("saOuvrirunDossier", [this] {
        QFileDialog dialog(m_parts.window,
                           QStringLiteral("Select the folder containing the images to open"),
                           VolumeRoot(m_settings.FolderToOpenFiles));
        dialog.setObjectName(QStringLiteral("FolderBrowser"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!m_settings.FolderToOpenFiles.isEmpty())
            dialog.selectFile(m_settings.FolderToOpenFiles);
        const QStringList chosen = RunFileDialog(dialog);
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return;
        // The chosen folder is stored with its closing slash before Accept, so the next folder
        // dialog starts from it.
        m_settings.FolderToOpenFiles = FolderWithSlash(chosen.first());
        Accept(chosen);
    });
    Command("saOuvrirunDossier", [this, model] {
        if (ActionParams.isEmpty() || ActionParams.first().isEmpty())
            return;
        Opening(QString());
        model->OpenFolder(ActionParams.first());
    });
    Command("saOuvrirDossierPrefere", [this, model] {
        Opening(QString());
        model->OpenPreferredFolder();
    });
    Command("saOuvrirTout", [this, model] {
        Opening(QString());
        model->OpenAll();
    });
    Command("saCollerFichiers", [this, model] {
        Opening(QString());
        model->PasteFichiers();
    });

    Prepare("saOuvrirPlayList", [this] {
        QFileDialog dialog(m_parts.window, QString(), m_settings.PlaylistFolder);
        dialog.setObjectName(QStringLiteral("OpenDialog2"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(kPlayListFilter);
        Accept(RunFileDialog(dialog));
    });
    Command("saOuvrirPlayList", [this, model] {
        if (ActionParams.isEmpty() || ActionParams.first().isEmpty())
            return;
        const QString playlist = ActionParams.first();
        // Only the file's name is shown: "/lists/x.txt" gives "Opening the playlist x.txt".
        Opening(QStringLiteral("Opening the playlist ") + QFileInfo(playlist).fileName());
        model->OpenPlayList(playlist);
    });
    Command("saOuvrirDefaultPlayList", [this, model] {
        Opening(QStringLiteral("Opening the default playlist"));
        model->OpenPreferredPlayList();
    });

    Prepare("saOuvrirScript", [this] {
        QFileDialog dialog(m_parts.window);
        dialog.setObjectName(QStringLiteral("odListe"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("*.txt (*.txt)"));
        Accept(RunFileDialog(dialog));
    });
    Command("saOuvrirScript", [this] {
        // A script runs directly, without Opening, so ScriptWaiting is not set here.
        if (!ActionParams.isEmpty() && !ActionParams.first().isEmpty())
            m_parts.script->ExecuteFile(ActionParams.first());
    });

    // From a script or the command line, these take a name: without one
    // they do nothing, and the run says so on standard error.
    for (const char *name : {"saOuvrirFichiers", "saOuvrirunDossier", "saOuvrirPlayList",
                             "saOuvrirScript", "saSauverListe"}) {
        // An empty result means the value is acceptable; any other text is the problem reported.
        m_al.Find(QString::fromUtf8(name))->ValueProblem = [](const QString &value) {
            return value.isEmpty() ? QStringLiteral("a file or folder name is needed") : QString();
        };
    }
}

void ListActions::BindSaveActions()
{
    // A cancelled save dialog gives an empty name, which Accept rejects.
    Prepare("saSauverListe", [this] { Accept({AskListFileName()}); });
    Command("saSauverListe", [this] {
        if (ActionParams.isEmpty() || ActionParams.first().isEmpty())
            return;
        QString error;
        QStringList leftOut;
        // At most one box shows: the write error, or else the warning listing the paths left out.
        if (!SavePlayList(ActionParams.first(), error, leftOut))
            ShowListWriteError(error);
        else if (!leftOut.isEmpty())
            QMessageBox::warning(m_parts.window, kProgramName, PlayListLeftOutMessage(leftOut));
    });

    // "Save the detailed list" is an entry of the pop-up only. Ctrl+J is the
    // total duration's in the window, so the entry shows no key of its own.
    QAction *detailed =
        m_parts.popup->findChild<QAction *>(QStringLiteral("Save the detailed list"));
    // When the pop-up has no entry of that name, nothing is bound.
    if (detailed) {
        detailed->setEnabled(true);
        QObject::connect(detailed, &QAction::triggered, m_parts.window,
                         [this] { SaveDetailedListCommand(); });
    }
}

void ListActions::BindListEditing()
{
    TFichierListModel *model = m_parts.model;
    Command("saViderListe", [model] { model->ClearFichiers(); });
    Command("saOterFichier", [model] { model->RemoveSelected(); });
    Command("saSelectionnerTout", [model] {
        // One range from row 0 to the last row; the counts are then refreshed once for the whole
        // selection.
        model->selectionModel()->select(
            QItemSelection(model->index(0), model->index(model->Count() - 1)),
            QItemSelectionModel::Select);
        model->UpdateCounts();
    });
    Command("saOrdreAlpha", [this] { SortFileList(SortAlpha()); });
    Command("saTriTaille", [this] { SortFileList(SortTaille()); });
    Command("saTrierModify", [this] { SortFileList(SortModify()); });
    Command("saTriDatecode", [this] { SortFileList(SortDatecode()); });
    Command("saTriTimecode", [this] { SortFileList(SortTimecode()); });
    Command("saTriDuree", [this] { SortFileList(SortDuree()); });

    Command("saDureeTotale", [this, model] {
        // Totals are 64-bit, and rows that are not TaviFichier count in neither, so selected never
        // exceeds all.
        std::int64_t selected = 0;
        std::int64_t all = 0;
        for (int row = 0; row < model->Count(); ++row) {
            const auto entry = std::dynamic_pointer_cast<TaviFichier>(model->GetFichier(row));
            if (!entry)
                continue;
            all += entry->Data().videoDuration;
            if (model->selectionModel()->isSelected(model->index(row)))
                selected += entry->Data().videoDuration;
        }
        QMessageBox::information(m_parts.window, kProgramName, TotalDurationMessage(selected, all));
    });

    TtoggleAction *select = m_al.Toggle(QStringLiteral("taSelectionnerOuverts"));
    // The check mark is synced with the setting before each run, since the panel's check box can
    // change that setting too.
    select->Onprepare = [this, select](QObject *) {
        select->SetChecked(m_settings.SelectWhenOpening);
    };
    auto setSelect = [this, model, select](bool on) {
        m_settings.SelectWhenOpening = on;
        m_parts.options->cbSelection->setChecked(on);
        model->SelectionnerOuverts = on;
        select->SetChecked(on);
    };
    // The handlers invert the mark: running while unchecked turns selection on, and running while
    // checked turns it off. setSelect updates the setting, the panel box, the model and the mark
    // together.
    select->OnfalseExecute = [setSelect](QObject *) { setSelect(true); };
    select->OnTrueExecute = [setSelect](QObject *) { setSelect(false); };
}

void ListActions::BindListSettings()
{
    TFichierListModel *model = m_parts.model;
    // After the panel's own handler, which stores the setting.
    QObject::connect(m_parts.options->cbSelection, &QCheckBox::toggled, m_parts.window,
                     [this, model] { model->SelectionnerOuverts = m_settings.SelectWhenOpening; });
    auto afterDialog = [](TWideDirectoryEdit *edit, std::function<void()> then) {
        // The edit's earlier handler is chained, not replaced. It runs first, so preferred then
        // reads the settings it has just updated.
        auto before = edit->OnAfterDialog;
        edit->OnAfterDialog = [before, then](TWideDialogEdit *sender, const QString &name) {
            if (before)
                before(sender, name);
            then();
        };
    };
    // Both paths are rebuilt whichever edit changed, since the default playlist path depends on
    // PlaylistFolder.
    auto preferred = [this, model] {
        model->PreferredFolder = FolderWithSlash(m_settings.AutoOpenFolder);
        model->PreferredPlayList = DefaultPlayListPath(m_settings);
    };
    afterDialog(m_parts.options->edDossierAuto, preferred);
    afterDialog(m_parts.options->edDossierPlayList, preferred);
}

QString ListActions::AskListFileName()
{
    QFileDialog dialog(m_parts.window, QString(), m_settings.PlaylistFolder);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(kPlayListFilter);
    // A name typed without a suffix gets ".txt": "list" becomes "list.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    const QStringList chosen = RunFileDialog(dialog);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void ListActions::SaveDetailedListCommand()
{
    const QString fileName = AskListFileName();
    if (fileName.isEmpty())
        return;
    QString error;
    if (!SaveDetailedList(fileName, error))
        ShowListWriteError(error);
}

void ListActions::ShowListWriteError(const QString &error)
{
    QMessageBox::critical(m_parts.window, kProgramName, error);
}

bool ListActions::SavePlayList(const QString &fileName, QString &error, QStringList &leftOut) const
{
    TFichierListModel *model = m_parts.model;
    QStringList paths;
    // The path of every row, whatever its entry type, goes into the playlist in list order.
    for (int row = 0; row < model->Count(); ++row)
        paths << model->GetFichier(row)->Path();
    TPlayListInfo info;
    info.programText = AppVersionText();
    info.homePage = HomePageAddress;
    info.sortMenuText = model->SortIndex().MenuText;
    const DateTimeValue now = FromQDateTime(QDateTime::currentDateTime());
    try {
        // If formatting with the user's date format throws, ISO text is used instead, so a bad
        // format never stops the save.
        info.doneOn = FormatDateTime(m_settings.FormatShowDatecode, now);
    } catch (const std::exception &) {
        info.doneOn = QDateTime::currentDateTime().toString(Qt::ISODate);
    }
    // PlayListText adds to leftOut each path that a playlist line cannot hold.
    return WriteFileCommitted(fileName, Utf16LeWithBom(PlayListText(info, paths, &leftOut)), error);
}

bool ListActions::SaveDetailedList(const QString &fileName, QString &error) const
{
    TFichierListModel *model = m_parts.model;
    QString text;
    try {
        for (int row = 0; row < model->Count(); ++row) {
            // Rows that are not TaviFichier are skipped, and each line ends with CR LF.
            if (const auto entry = std::dynamic_pointer_cast<TaviFichier>(model->GetFichier(row)))
                text += DetailedListLine(*entry, m_settings.FormatShowDatecode) +
                        QStringLiteral("\r\n");
        }
    } catch (const std::exception &failure) {
        // A line that throws ends the save before anything is written, so an existing file is left
        // as it was.
        error =
            QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromUtf8(failure.what()));
        return false;
    }
    return WriteFileCommitted(fileName, Utf16LeWithBom(text), error);
}

void ListActions::SortFileList(const TSortIndex &order)
{
    TFichierListModel *model = m_parts.model;
    // The new order is stored and then applied to the list at once by Resort.
    model->SetSortIndex(order);
    model->Resort();
}

} // namespace vidora
