// The main window's display modes: SetDisplayMode applies the values of
// displaylayout.h, and a maximise or restore by the user lays the window out
// again; the frames and panels follow the client area's size, and the
// toolbars its width. The actions that switch between the modes are
// DisplayActions'.
#include "scenes/widgets/scenelisteframe.h"
#include "settings/widgets/optionsframe.h"
#include "ui/aproposframe.h"
#include "ui/displayactions.h"
#include "ui/displaylayout.h"
#include "ui/fullscreen.h"
#include "ui/ubaseframe.h"
#include "ui/uiform.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindowStateChangeEvent>

namespace vidora {

void UseToolbarIconTheme()
{
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

std::uint8_t TUIForm::DisplayMode() const
{
    return m_settings.DisplayMode;
}

// The Laying guard is held over every change below, and event() reacts to moves, resizes and state
// changes only while m_laying is zero.
void TUIForm::SetDisplayMode(std::uint8_t mode)
{
    const Laying laying(m_laying);
    DisplayModeInput in;
    in.current = m_settings.DisplayMode;
    in.mode = mode;
    in.windowNormal = !(windowState() & kNotNormal);
    in.window = geometry();
    in.stored = QRect(m_settings.Left, m_settings.Top, m_settings.Width, m_settings.Height);
    in.retour = m_settings.ReturnMode;
    const DisplayModePlan plan = PlanDisplayMode(in);

    m_settings.Left = plan.stored.left();
    m_settings.Top = plan.stored.top();
    m_settings.Width = plan.stored.width();
    m_settings.Height = plan.stored.height();
    m_settings.ReturnMode = plan.retour;
    m_settings.DisplayMode = plan.mode;
    if (plan.leaveFullScreen)
        m_fullScreen->Leave();
    if (plan.closePanels)
        m_display->ClosePanels();
    if (plan.maximise) {
        // Only a planned maximise changes the state: the maximised and minimised flags are
        // cleared, then maximised is set again when the plan asks for it.
        Qt::WindowStates state = windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
        if (*plan.maximise)
            state |= Qt::WindowMaximized;
        setWindowState(state);
    }
    // The new mode's limits are set before the bounds, because Qt clamps a geometry to the minimum
    // and maximum size in force.
    setMinimumSize(plan.minimum);
    setMaximumSize(plan.maximum);
    // The bounds go only to a window in its normal state, checked after the state change above.
    if (plan.bounds && !(windowState() & kNotNormal))
        setGeometry(*plan.bounds);
    ApplyFrameLayout();
}

void TUIForm::RememberWindowBounds()
{
    DisplayModeInput in;
    // Planning with the mode unchanged yields only the bounds to store; the return mode is left as
    // it is.
    in.current = in.mode = m_settings.DisplayMode;
    in.windowNormal = !(windowState() & kNotNormal);
    in.window = geometry();
    in.stored = QRect(m_settings.Left, m_settings.Top, m_settings.Width, m_settings.Height);
    const QRect stored = PlanDisplayMode(in).stored;
    m_settings.Left = stored.left();
    m_settings.Top = stored.top();
    m_settings.Width = stored.width();
    m_settings.Height = stored.height();
}

void TUIForm::ApplyFrameLayout()
{
    FrameLayoutInput in;
    // The frames are laid out from the client area's size, not the window's.
    in.mode = m_settings.DisplayMode;
    in.client = m_client->size();
    in.listLeft = m_settings.ListLeft;
    in.scenesEditing = ScenesEditing();
    const FrameLayout layout = LayoutFrames(in);

    VueFrame->setGeometry(layout.video);
    BaseFrame->setGeometry(layout.info);
    BaseFrame->setVisible(layout.infoShown);
    Lframe->setGeometry(layout.list);
    Lframe->setVisible(layout.listShown);
    // The scene editor's frames, once the window has them.
    if (SFrame != nullptr) {
        // The scene list takes the file list's place, and the scene panel takes the info frame's
        // place.
        SFrame->setGeometry(layout.list);
        SFrame->setVisible(layout.sceneListShown);
    }
    if (SceneBase != nullptr) {
        SceneBase->setGeometry(layout.info);
        SceneBase->setVisible(layout.scenesShown);
    }
    // An unset bevel value leaves that bevel as it was.
    if (layout.leftBevel)
        VueFrame->Bevelleft->setVisible(*layout.leftBevel);
    if (layout.rightBevel)
        VueFrame->bevelRight->setVisible(*layout.rightBevel);
    QFont stamp = VueFrame->labTimeStamp->font();
    stamp.setPointSize(layout.timeLabelPoints);
    VueFrame->labTimeStamp->setFont(stamp);
    // The font and height are set before ArrangeView, which sizes the label from its size hint.
    VueFrame->labTimeStamp->setFixedHeight(layout.timeLabelHeight);
    VueFrame->ArrangeView();
    FitToolbars();
}

void TUIForm::FitToolbars()
{
    int needed = 0;
    // Only the visible toolbars in the top area count. For example, widths of 200, 150, 180, 160
    // and 120 (810 in all) in an 800-wide window put tbInterface on a second row.
    for (QToolBar *bar : {tbOuvrir, tbVideo, tbScenes, tbListe, tbInterface})
        if (!bar->isHidden() && toolBarArea(bar) == Qt::TopToolBarArea)
            needed += bar->sizeHint().width();
    const bool wrap = needed > width();
    // When the break already matches, nothing changes, so the toolbars are not laid out again.
    if (wrap == toolBarBreak(tbInterface))
        return;
    if (wrap)
        insertToolBarBreak(tbInterface);
    else
        removeToolBarBreak(tbInterface);
}

void TUIForm::ApplyEmptyListLayout(int count)
{
    const EmptyListStep step = EmptyListLayout(count, !VideFrame->isHidden(), DisplayMode());
    // While the help is hidden, the video and list toolbars and their toggle actions come back.
    if (step.hideHelp) {
        VideFrame->HideHelp();
        tbVideo->show();
        tbListe->show();
        m_al->Find(QStringLiteral("saBarreListe"))->setVisible(true);
        m_al->Find(QStringLiteral("saBarreVideo"))->setVisible(true);
        // The next step (the narrow window's mode gives way) follows at
        // once: an opening tells the counts once per group of files, and
        // the first group may be all there is.
        if (VideFrame->isHidden())
            ApplyEmptyListLayout(count);
    }
    if (step.mode)
        SetDisplayMode(*step.mode);
    // The help covers the whole client area, and the toolbars and their toggle actions are hidden
    // so they cannot be shown over it.
    if (step.showHelp) {
        VideFrame->setGeometry(m_client->rect());
        VideFrame->ShowHelp();
        // Once the window is idle: the help text has the focus, without a caret.
        QTimer::singleShot(0, this, [this] {
            // By the time the window is idle, the help may already have gone.
            if (VideFrame->isHidden())
                return;
            VideFrame->rxHelp->setFocus();
            VideFrame->rxHelp->setCursorWidth(0);
        });
        tbVideo->hide();
        tbListe->hide();
        m_al->Find(QStringLiteral("saBarreListe"))->setVisible(false);
        m_al->Find(QStringLiteral("saBarreVideo"))->setVisible(false);
    }
}

void TUIForm::WindowStateChanged(Qt::WindowStates before)
{
    const Qt::WindowStates now = windowState();
    if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized)) {
        const std::uint8_t mode = DisplayMode();
        // Panel and Maximised are never stored as the mode to return to, so the mode before them
        // is kept.
        if (mode != displaymode::Panel && mode != displaymode::Maximised)
            m_settings.ReturnMode = mode;
        SetDisplayMode(displaymode::Maximised);
    } else if (!(now & kNotNormal) && (before & Qt::WindowMaximized)) {
        SetDisplayMode(RestoredMode(m_settings.ReturnMode));
    }
}

bool TUIForm::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // The position event is handled here and is not passed to QMainWindow.
    if (type == TPositionEvent::EventType()) {
        WMUpdatePosition(static_cast<TPositionEvent *>(event)->info);
        return true;
    }
    // The base class runs first, so the geometry and state read afterwards are already the new
    // ones.
    const bool handled = QMainWindow::event(event);
    // Changes made before the first show, or while the window lays itself out, are not taken as
    // the user's.
    if (m_laying == 0 && m_shown) {
        if (type == QEvent::Move || type == QEvent::Resize)
            m_display->WindowMovedOrSized();
        else if (type == QEvent::WindowStateChange)
            WindowStateChanged(static_cast<QWindowStateChangeEvent *>(event)->oldState());
    }
    return handled;
}

void TUIForm::FormResize()
{
    PlaceOverlays();
}

void TUIForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TUIForm::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the client area moves the overlays and lays out the frames again; a toolbar
    // shown or hidden changes the width needed.
    if (watched == m_client && event->type() == QEvent::Resize) {
        PlaceOverlays();
        ApplyFrameLayout();
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
               qobject_cast<QToolBar *>(watched)) {
        FitToolbars();
    }
    // The event goes on to the base filter, so it is never swallowed here.
    return QMainWindow::eventFilter(watched, event);
}

void TUIForm::PlaceOverlays()
{
    const QRect area = m_client->rect();
    // The empty-list help and the about frame each cover the whole client area.
    VideFrame->setGeometry(area);
    AproposFrame->setGeometry(area);
    // The options panel is placed again only while it is visible.
    if (OptionsFrame->isVisible())
        OptionsFrame->ShowPanel();
}

} // namespace vidora
