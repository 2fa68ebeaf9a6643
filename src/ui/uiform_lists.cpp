// The main window's side of the file list: showing the active entry
// everywhere, the counts label, files dropped on the window or on the
// clipboard, restoring the previous session's list, and the ready notice.
// The list actions are ListActions'.
#include "files/listtexts.h"
#include "files/widgets/fichierlistbox.h"
#include "ui/ubaseframe.h"
#include "ui/ueditincrust.h"
#include "ui/uiform.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "video/graphs/viewgraph.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

namespace vidora {

void TUIForm::lfActiveChange(const std::shared_ptr<TAbstractListFichier> &entry)
{
    ActiveFichier = std::dynamic_pointer_cast<TaviFichier>(entry);
    ShowActiveFile();
}

void TUIForm::ShowActiveFile()
{
    TFichierListModel *model = Lframe->lf->ListModel();
    const int row = model->CurrentRow();
    if (row >= 0 && row < model->Count())
        ActiveFichier = std::dynamic_pointer_cast<TaviFichier>(model->GetFichier(row));
    else if (model->Count() == 0)
        ActiveFichier.reset();
    // The preview's overlay takes the lines made for the new file.
    ApplyOverlayLines();
    if (ActiveFichier) {
        BaseFrame->ShowFile(ActiveFichier);
        VueFrame->SetCurrentFile(ActiveFichier);
        if (!m_closing) {
            const TPreviewEntry preview = PreviewEntryOf(*ActiveFichier);
            m_viewdm.OpenFile(&preview, VueFrame);
        }
        VueFrame->ArrangeView();
    } else {
        BaseFrame->Clear();
        m_viewdm.CloseGraph();
        VueFrame->ShowVideoUnavailable(videomessage::TakenByCommand);
        VueFrame->SetCurrentFile(nullptr);
    }
    if (m_editIncrust)
        m_editIncrust->SetCurrentFile(ActiveFichier);
    SceneEditorActiveChanged();
}

void TUIForm::dragEnterEvent(QDragEnterEvent *event)
{
    Lframe->lf->AcceptFileDrag(event);
}

void TUIForm::dropEvent(QDropEvent *event)
{
    Lframe->lf->TakeFileDrop(event);
}

void TUIForm::StartReadyNotice()
{
    if (qEnvironmentVariableIsEmpty("VIDORA_READY_NOTICE"))
        return;
    // "listed N": the list holds N entries, no opening runs, and the video
    // view shows the active entry's first picture.
    auto *timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, [this, last = -1]() mutable {
        TFichierListModel *model = Lframe->lf->ListModel();
        if (model->Opening() || ScriptWaiting || model->Count() == last ||
            VueFrame->vw->currentPicture().isNull())
            return;
        last = model->Count();
        std::fprintf(stderr, "vidora: listed %d, first frame shown\n", last);
        std::fflush(stderr);
    });
    timer->start();
}

void TUIForm::StartOpening(const QString &status)
{
    SetStatusText(status);
    ScriptWaiting = true;
}

void TUIForm::script1NoCommandLine()
{
    if (!m_settings.SaveListWhenQuit)
        return;
    StartOpening(QStringLiteral("Restoring the files from the previous session"));
    Lframe->lf->ListModel()->OpenPreferredPlayList();
}

void TUIForm::ApplicationActivate()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    m_al->Find(QStringLiteral("saCollerFichiers"))->setEnabled(mime && mime->hasUrls());
}

void TUIForm::lfCountsChange(int selectedCount, int count)
{
    TFichierListModel *model = Lframe->lf->ListModel();
    Lframe->labSelect->setText(CountsLabelText(selectedCount, count, model->SortIndex()));
    ApplyEmptyListLayout(count);
}

} // namespace vidora
