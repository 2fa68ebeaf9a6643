#pragma once

// Where the main window's tool windows (the commands and keys, the titles
// editor, the overlay editor) open: beside the main window or over it,
// wholly on its screen and clear of the other tool windows that are open;
// once the person moved one, it opens where they left it as long as that
// still holds. The tool windows also take the main window's keys, so a key
// that opened one closes it whichever of them has the focus.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QAction;
class QWidget;

namespace vidora {

class TKeypadKeys;

// The frame rectangle (decorations included) at which a tool window of
// `frameSize` opens. `mainFrame` is the main window's frame, `screen` the
// available area of its screen, `others` the frames of the tool windows
// already open. Of the places wholly on the screen that touch the main
// window and cover no other tool window, the one that covers the least of
// the main window wins, then the one nearest the main window's top right
// corner (so beside it on the right where there is room). When there is no
// such place, the window goes over the main window's top right corner,
// brought onto the screen.
QRect PlaceToolWindow(const QRect &mainFrame, const QRect &screen, QSize frameSize,
                      const QList<QRect> &others);

class ToolWindows final : public QObject
{
public:
    ToolWindows(QWidget *mainWindow, QList<QAction *> actions, TKeypadKeys *keypad);

    // `tool` opens in its place from its next show on and takes the main
    // window's keys. The tool window may be destroyed before this object.
    void Add(QWidget *tool);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place(QWidget *tool);
    QList<QRect> OtherFrames(const QWidget *tool) const;

    QWidget *m_main;
    QList<QAction *> m_actions;
    TKeypadKeys *m_keypad;
    QList<QPointer<QWidget>> m_tools;
    QList<QPointer<QWidget>> m_placedOnce;
};

} // namespace vidora
