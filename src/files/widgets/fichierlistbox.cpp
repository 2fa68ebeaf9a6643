/*
 * Serves as the file list's view over a TFichierListModel, sharing its selection. After key and
 * mouse releases it asks the model to refresh its counts and active entry. Once the pointer moves
 * kDragDistance from the press, it starts its own drag of the selected rows. It hands dropped
 * local files to the model. Each handler does nothing without a model, so SetListModel must come
 * first.
 */
#include "files/widgets/fichierlistbox.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace vidora {

TFichierListBox::TFichierListBox(QWidget *parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    // Dragging out is this view's own (the distance rule below).
    setDragEnabled(false);
    setAcceptDrops(false);
}

void TFichierListBox::SetListModel(TFichierListModel *model)
{
    // Cuts the old model's links to this view, so its hintChanged no longer sets this tooltip.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        // Using the model's own selection lets RemoveSelected and mimeData act on what the view
        // selected.
        setSelectionModel(model->selectionModel());
        connect(model, &TFichierListModel::hintChanged, this,
                [this](const QString &hint) { setToolTip(hint); });
        setToolTip(model->Hint());
    }
}

void TFichierListBox::SetAcceptFiles(bool accept)
{
    m_acceptFiles = accept;
    setAcceptDrops(accept);
    // Drops over the rows arrive at the viewport, so it must accept them too.
    viewport()->setAcceptDrops(accept);
}

void TFichierListBox::keyReleaseEvent(QKeyEvent *event)
{
    // The base handler runs first, so the selection has already moved when the counts are read.
    QListView::keyReleaseEvent(event);
    if (!m_model || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Delete:
        // Shift+Delete falls through without removing anything.
        if (KeyDelete && !(event->modifiers() & Qt::ShiftModifier))
            m_model->RemoveSelected();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    default:
        // Other keys leave the counts alone.
        return;
    }
    m_model->UpdateCounts();
    m_model->UpdateActive();
}

void TFichierListBox::mousePressEvent(QMouseEvent *event)
{
    m_pressPoint = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void TFichierListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (m_model) {
        m_model->UpdateCounts();
        m_model->UpdateActive();
    }
}

void TFichierListBox::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & (Qt::LeftButton | Qt::RightButton)) {
        const QPoint moved = event->position().toPoint() - m_pressPoint;
        // For example, a press at (100,50) and a move to (105,60) start a drag, since y moved 10;
        // a move to (109,59) does not.
        if (std::abs(moved.x()) >= kDragDistance || std::abs(moved.y()) >= kDragDistance) {
            // Once a drag starts, the base move handler is skipped; with nothing selected it runs
            // as usual.
            if (StartFileDrag())
                return;
        }
    }
    QListView::mouseMoveEvent(event);
}

bool TFichierListBox::StartFileDrag()
{
    if (!m_model)
        return false;
    const QModelIndexList selected = m_model->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return false;
    emit fileDragStarted();
    RunDrag(m_model->mimeData(selected));
    return true;
}

void TFichierListBox::RunDrag(QMimeData *files)
{
    auto *drag = new QDrag(this); // Qt deletes it when the drag ends
    drag->setMimeData(files);
    // Only a copy is offered; exec blocks until the drag ends.
    drag->exec(Qt::CopyAction);
}

void TFichierListBox::AcceptFileDrag(QDragMoveEvent *event) const
{
    if (m_acceptFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFichierListBox::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFileDrag(event);
}

void TFichierListBox::dragMoveEvent(QDragMoveEvent *event)
{
    AcceptFileDrag(event);
}

void TFichierListBox::dropEvent(QDropEvent *event)
{
    TakeFileDrop(event);
}

void TFichierListBox::TakeFileDrop(QDropEvent *event)
{
    if (!m_acceptFiles || !m_model || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // The drop is accepted even when no URL was local; it then lists nothing.
    event->acceptProposedAction();
    if (!paths.isEmpty())
        m_model->DropFichiers(paths);
}

} // namespace vidora
