// The main window and its tool windows under a window manager on a real X
// display (the "ui_toolwindows_x11" tests run it under xvfb-run with openbox,
// at 1280 x 1024 and at 1024 x 768): the commands-and-keys window, the titles
// editor and the overlay editor open wholly on the screen, beside or over the
// main window and clear of each other; one the person moved opens there
// again; F11 pressed on the keyboard (xdotool) in the commands window closes
// it. The screen is photographed with the windows open
// (toolwindows-<width>x<height>.png in VIDORA_SCREENSHOT_DIR).
#include "uiform_window.h"

#include "scenes/widgets/edittitresform.h"
#include "settings/widgets/raccourcisform.h"
#include "ui/ueditincrust.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <optional>

namespace vidora::test {
namespace {

bool OnARealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::string Name(const QWidget *w)
{
    return w->windowTitle().toStdString();
}

// Where a window is once the window manager has left it still for a moment
// (it places and moves windows in its own time, slowly on a loaded machine),
// and somewhere else than `unlike`.
QPoint SettledPlace(const QWidget &window, std::optional<QPoint> unlike = std::nullopt)
{
    QPoint place = window.frameGeometry().topLeft();
    QElapsedTimer still;
    still.start();
    const bool settled = QTest::qWaitFor(
        [&] {
            const QPoint now = window.frameGeometry().topLeft();
            if (now != place) {
                place = now;
                still.restart();
            }
            return place != unlike && still.elapsed() >= 300;
        },
        kEventWaitMs);
    EXPECT_TRUE(settled) << "the window manager did not leave the window still";
    return place;
}

TEST(ToolWindowsX11, OpenOnTheScreenBesideTheMainWindowClearOfEachOther)
{
    if (!OnARealDisplay())
        GTEST_SKIP() << "runs under xvfb-run with a window manager (ui_toolwindows_x11)";
    IsolatedHome home;
    QTemporaryDir dir;
    const QString clip = WriteClip(dir.path(), 25);
    Window w;
    TEditIncrustForm overlay(&w.settings, &w.viewdm);
    w.form->SetEditIncrustForm(&overlay);
    TRaccourcisForm commands(w.settings, w.form->al().Actions());
    w.form->SetRaccourcisForm(&commands);
    ASSERT_TRUE(w.Open(clip));
    w.Run("taEditerScenes");
    QTest::qWait(500);

    const QList<QWidget *> tools = {&commands, w.form->EditerTitres, &overlay};
    for (const char *action : {"taRaccourcis", "taEditerTitres", "taEditerIncrust"}) {
        w.Run(action);
        QTest::qWait(600); // mapped, placed and framed by the window manager
    }
    // Each framed by the window manager, which a loaded machine does late.
    for (const QWidget *tool : tools)
        EXPECT_TRUE(
            QTest::qWaitFor([tool] { return tool->frameGeometry().size() != tool->size(); }, 10000))
            << Name(tool);
    QTest::qWait(300);
    const QRect screen = w.form->screen()->availableGeometry();
    const QRect main = w.form->frameGeometry();
    for (const QWidget *tool : tools) {
        ASSERT_TRUE(tool->isVisible()) << Name(tool);
        const QRect frame = tool->frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << Name(tool) << " " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " on " << screen.width() << "x" << screen.height();
        EXPECT_TRUE(main.adjusted(-4, -4, 4, 4).intersects(frame))
            << Name(tool) << " beside or over the main window";
        for (const QWidget *other : tools) {
            if (other != tool) {
                EXPECT_FALSE(other->frameGeometry().intersects(frame))
                    << Name(tool) << " over " << Name(other);
            }
        }
    }
    const QString shots = qEnvironmentVariable("VIDORA_SCREENSHOT_DIR", QDir::tempPath());
    const QString picture = QDir(shots).filePath(QStringLiteral("toolwindows-%1x%2.png")
                                                     .arg(w.form->screen()->size().width())
                                                     .arg(w.form->screen()->size().height()));
    EXPECT_TRUE(w.form->screen()->grabWindow(0).save(picture));
    std::printf("tool windows screenshot: %s\n", qPrintable(picture));

    // F11, pressed on the keyboard in the commands window, closes it.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                       QString::number(commands.winId())});
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F11")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !commands.isVisible(); }, 5000))
        << "F11 in the commands window";

    // Moved by the person, it opens there again.
    w.Run("taEditerIncrust");
    w.Run("taEditerTitres");
    w.Run("taRaccourcis");
    const QPoint placed = SettledPlace(commands);
    const QRect opened(placed, commands.frameGeometry().size());
    const QPoint towardsTheMiddle(opened.center().x() < screen.center().x() ? 37 : -37,
                                  opened.center().y() < screen.center().y() ? 23 : -23);
    commands.move(placed + towardsTheMiddle);
    const QPoint left = SettledPlace(commands, placed);
    EXPECT_NE(left, placed) << "the window did not move";
    w.Run("taRaccourcis");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !commands.isVisible(); }, kEventWaitMs));
    w.Run("taRaccourcis");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return commands.frameGeometry().topLeft() == left; }, kEventWaitMs))
        << "where the person left it: " << left.x() << "," << left.y() << ", opened at "
        << commands.frameGeometry().x() << "," << commands.frameGeometry().y();
    w.Run("taRaccourcis");
    w.Run("taEditerScenes");
}

} // namespace
} // namespace vidora::test
