#include "ui/toolwindows.h"

#include "ui/keypadkeys.h"

#include <QAction>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace vidora {

namespace {

// The steps in which places are tried, in pixels.
constexpr int kStep = 8;
// Room kept for decorations a window manager draws larger than guessed.
constexpr int kSlack = 8;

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
    const QRect touching = mainFrame.adjusted(-1, -1, 1, 1);
    // Every place on the screen that touches the main window and covers no
    // other tool window, in steps; the best covers the least of the main
    // window, then stands nearest its top right corner.
    std::optional<QRect> best;
    std::int64_t bestCost = 0;
    const auto consider = [&](int x, int y) {
        const QRect r(x, y, w, h);
        if (!screen.contains(r) || !r.intersects(touching))
            return;
        if (std::any_of(others.begin(), others.end(),
                        [&r](const QRect &other) { return other.intersects(r); }))
            return;
        const QRect over = r.intersected(mainFrame);
        const std::int64_t covered = std::int64_t(over.width()) * over.height();
        // Beside it first, then over its right half, then over its left
        // half; the windows opened later find the other side free.
        const int rank = covered == 0 ? 0 : r.left() >= mainFrame.center().x() ? 1 : 2;
        const std::int64_t cost = rank * (std::int64_t(1) << 40) + covered * 4 +
                                  std::abs(r.top() - mainFrame.top()) +
                                  std::abs(r.left() - (mainFrame.right() + 1));
        if (!best || cost < bestCost) {
            best = r;
            bestCost = cost;
        }
    };
    // The places along the main window's edges first, so that a window that
    // fits beside it lands flush against it.
    for (int y = screen.top(); y + h <= screen.bottom() + 1; y += kStep) {
        consider(mainFrame.right() + 1, y);
        consider(mainFrame.left() - w, y);
    }
    for (int x = screen.left(); x + w <= screen.right() + 1; x += kStep) {
        consider(x, mainFrame.bottom() + 1);
        consider(x, mainFrame.top() - h);
    }
    for (int y = screen.top(); y + h <= screen.bottom() + 1; y += kStep)
        for (int x = screen.left(); x + w <= screen.right() + 1; x += kStep)
            consider(x, y);
    // The main window's top, and the screen's edges, as places too.
    consider(mainFrame.right() + 1, mainFrame.top());
    consider(mainFrame.left() - w, mainFrame.top());
    consider(screen.right() + 1 - w, mainFrame.top());
    consider(screen.right() + 1 - w, screen.bottom() + 1 - h);
    consider(screen.left(), screen.bottom() + 1 - h);
    if (best)
        return *best;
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
    // A window not yet framed by the window manager has no frame of its
    // own: its decorations are taken to be the main window's, with a little
    // more for a tool window's own title bar, and it is moved by its client
    // area's corner.
    const QRect mainFrame = m_main->frameGeometry();
    const bool framed = tool->frameGeometry().size() != tool->size();
    const QSize decorations = mainFrame.size() - m_main->geometry().size();
    const QSize size =
        framed ? tool->frameGeometry().size() : tool->size() + decorations + QSize(kSlack, kSlack);
    const QRect place = PlaceToolWindow(mainFrame, available, size, others);
    const QPoint clientOffset = m_main->geometry().topLeft() - mainFrame.topLeft();
    tool->move(framed ? place.topLeft() : place.topLeft() + clientOffset);
    if (!m_placedOnce.contains(tool))
        m_placedOnce << tool;
}

} // namespace vidora
