#include "ui/toolwindows.h"

#include "ui/keypadkeys.h"

#include <QAction>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vidora {

namespace {

// The steps in which places along the main window are tried.
constexpr int kStep = 24;

// `r` moved (not resized) so that as much of it as can be lies on `screen`,
// its top left corner first.
QRect OntoScreen(QRect r, const QRect &screen)
{
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() + 1 - r.width())));
    r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() + 1 - r.height())));
    return r;
}

} // namespace

QRect PlaceToolWindow(const QRect &mainFrame, const QRect &screen, QSize frameSize,
                      const QList<QRect> &others)
{
    const int w = frameSize.width();
    const int h = frameSize.height();
    const auto free = [&](const QRect &r) {
        return screen.contains(r) &&
               std::none_of(others.begin(), others.end(),
                            [&r](const QRect &other) { return other.intersects(r); });
    };
    // From the main window's top down; a place below the screen's edge is
    // lifted onto it, which keeps it beside the main window.
    QList<int> tops;
    for (int y = mainFrame.top(); y == mainFrame.top() || y <= mainFrame.bottom() - 2 * kStep;
         y += kStep)
        tops << std::max(screen.top(), std::min(y, screen.bottom() + 1 - h));
    for (const int x : {mainFrame.right() + 1, mainFrame.left() - w}) {
        for (const int y : tops) {
            const QRect r(x, y, w, h);
            if (free(r))
                return r;
        }
    }
    // Over the main window, from its right edge leftwards.
    for (int x = mainFrame.right() + 1 - w; x == mainFrame.right() + 1 - w || x >= mainFrame.left();
         x -= kStep) {
        for (const int y : tops) {
            const QRect r = OntoScreen(QRect(x, y, w, h), screen);
            if (free(r))
                return r;
        }
    }
    return OntoScreen(QRect(mainFrame.right() + 1 - w, mainFrame.top(), w, h), screen);
}

ToolWindows::ToolWindows(QWidget *mainWindow, QList<QAction *> actions, TKeypadKeys *keypad)
    : QObject(mainWindow), m_main(mainWindow), m_actions(std::move(actions)), m_keypad(keypad)
{}

void ToolWindows::Add(QWidget *tool)
{
    if (tool == nullptr || m_tools.contains(tool))
        return;
    m_tools << tool;
    // The main window's keys work in the tool window as in the main window:
    // a window-wide key of an action holds in every window the action was
    // added to. Text fields still take their own keys first.
    tool->addActions(m_actions);
    if (m_keypad != nullptr)
        m_keypad->AddWindow(tool);
    tool->installEventFilter(this);
}

bool ToolWindows::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the window is mapped: it opens in place.
    if (event->type() == QEvent::Show && !event->spontaneous())
        if (auto *tool = qobject_cast<QWidget *>(watched); tool && tool->isWindow())
            Place(tool);
    return false;
}

QList<QRect> ToolWindows::OtherFrames(const QWidget *tool) const
{
    QList<QRect> frames;
    for (const QPointer<QWidget> &other : m_tools)
        if (other && other != tool && other->isVisible())
            frames << other->frameGeometry();
    return frames;
}

void ToolWindows::Place(QWidget *tool)
{
    QScreen *screen = m_main->screen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QList<QRect> others = OtherFrames(tool);
    // Shown before: where the person left it, while that still holds.
    if (m_placedOnce.contains(tool)) {
        const QRect frame = tool->frameGeometry();
        if (available.contains(frame) &&
            std::none_of(others.begin(), others.end(),
                         [&frame](const QRect &other) { return other.intersects(frame); }))
            return;
    }
    // A window not yet mapped has no frame of its own: its decorations are
    // taken to be the main window's.
    const QRect mainFrame = m_main->frameGeometry();
    const QSize decorations = mainFrame.size() - m_main->geometry().size();
    const QSize size = tool->isWindow() && tool->testAttribute(Qt::WA_WState_Created) &&
                               tool->frameGeometry().size() != tool->size()
                           ? tool->frameGeometry().size()
                           : tool->size() + decorations;
    const QRect place = PlaceToolWindow(mainFrame, available, size, others);
    tool->move(place.topLeft());
    if (!m_placedOnce.contains(tool))
        m_placedOnce << tool;
}

} // namespace vidora
