// The main window's display modes and playback, offscreen, as a person uses
// them through the actions: the frames of each mode, the panels and
// "Retour", maximising and restoring, the stored size across a restart, the
// position text, volume and mute on the real preview, seeking by scene, and
// full screen over the backdrop and back.
#include "uiform_window.h"

#include "platform/shell/pathroutines.h"
#include "ui/aproposframe.h"
#include "ui/displaylayout.h"
#include "ui/ubaseframe.h"
#include "ui/uiform.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"

#include <QToolBar>

#include <gtest/gtest.h>

namespace vidora::test {
namespace {

using namespace displaymode;

// Each test gets its own home and temporary folder; the home is declared first so it exists before
// anything else.
class DisplayModesTest : public testing::Test
{
protected:
    IsolatedHome home;
    QTemporaryDir dir;
};

TEST_F(DisplayModesTest, EachModeLaysTheWindowOut)
{
    // Stored before the window exists, so the window reads this size when it starts.
    StoreWindowSize({800, 600});
    Window w;
    // The empty list: the narrow window with the help panel.
    EXPECT_EQ(w.form->DisplayMode(), ListHidden);
    EXPECT_EQ(w.form->size(), kNarrowSize);
    EXPECT_FALSE(w.form->VideFrame->isHidden());
    EXPECT_TRUE(w.form->tbVideo->isHidden());

    // Opening a 3-frame clip switches to Full at the stored 800 x 600.
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Full; }));
    EXPECT_EQ(w.form->size(), QSize(800, 600));
    // The list column takes kListColumnWidth at the client's right. The info frame is 296 x 208 at
    // its top, the list fills the height below 208, and the video takes the rest on the left.
    const QRect client = w.Client();
    const int column = client.width() - kListColumnWidth;
    EXPECT_EQ(w.form->VueFrame->geometry(), QRect(0, 0, column, client.height()));
    EXPECT_EQ(w.form->BaseFrame->geometry(), QRect(column, 0, 296, 208));
    EXPECT_EQ(w.form->Lframe->geometry(), QRect(column, 208, 296, client.height() - 208));
    EXPECT_TRUE(w.form->BaseFrame->isVisible());
    EXPECT_TRUE(w.form->Lframe->isVisible());
    EXPECT_TRUE(w.form->VueFrame->bevelRight->isVisibleTo(w.form->VueFrame));
    EXPECT_FALSE(w.form->VueFrame->Bevelleft->isVisibleTo(w.form->VueFrame));
    EXPECT_FALSE(w.form->tbVideo->isHidden());

    // The list at the right: the action offers the left.
    EXPECT_EQ(w.Action("taListeGauche")->Caption(), QStringLiteral("List at Left"));
    // Moving the list to the left puts it at x 0, shifts the video by the column width and swaps
    // which bevel shows.
    w.Run("taListeGauche");
    EXPECT_TRUE(w.settings.ListLeft);
    EXPECT_EQ(w.form->Lframe->x(), 0);
    EXPECT_EQ(w.form->VueFrame->x(), kListColumnWidth);
    EXPECT_TRUE(w.form->VueFrame->Bevelleft->isVisibleTo(w.form->VueFrame));
    EXPECT_EQ(w.Action("taListeGauche")->Caption(), QStringLiteral("List at right"));

    // Hiding the list returns to ListHidden. The narrow window then has the info frame above the
    // video and the list toolbar hidden.
    w.Run("taBasculerListe"); // hide
    EXPECT_EQ(w.form->DisplayMode(), ListHidden);
    EXPECT_EQ(w.form->size(), kNarrowSize);
    EXPECT_FALSE(w.form->Lframe->isVisible());
    EXPECT_EQ(w.form->VueFrame->geometry().top(), kInfoFrameHeight);
    EXPECT_TRUE(w.form->tbListe->isHidden());
    // The narrow window cannot be sized.
    w.form->resize(700, 700);
    EXPECT_EQ(w.form->size(), kNarrowSize);
    // Showing the list again brings back the stored 800 x 600.
    w.Run("taBasculerListe"); // show
    EXPECT_EQ(w.form->DisplayMode(), Full);
    EXPECT_EQ(w.form->size(), QSize(800, 600));
    EXPECT_FALSE(w.form->tbListe->isHidden());

    // Video only: the video frame fills the client and both side frames are hidden. Running the
    // action again returns to Full.
    w.Run("taVideoSeule");
    EXPECT_EQ(w.form->DisplayMode(), VideoOnly);
    EXPECT_EQ(w.form->VueFrame->geometry(), w.Client());
    EXPECT_FALSE(w.form->BaseFrame->isVisible());
    EXPECT_FALSE(w.form->Lframe->isVisible());
    w.Run("taVideoSeule");
    EXPECT_EQ(w.form->DisplayMode(), Full);

    // The reduced view applies the minimum size and stores its width in the settings.
    w.Run("saVueReduite");
    EXPECT_EQ(w.form->size(), kMainMinimumSize);
    EXPECT_EQ(w.settings.Width, kMainMinimumSize.width());
}

TEST_F(DisplayModesTest, PanelsReturnToTheModeBeforeTheFirstAndMaximisingKeepsIt)
{
    StoreWindowSize({800, 600});
    Window w;
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Full; }));
    // Video only first, so the mode before the panel is VideoOnly.
    w.Run("taVideoSeule");

    // The About panel records VideoOnly as the return mode and hides the open toolbar.
    w.Run("taApropos");
    EXPECT_EQ(w.form->DisplayMode(), Panel);
    EXPECT_EQ(w.settings.ReturnMode, VideoOnly);
    EXPECT_EQ(w.form->size(), kPanelSize);
    EXPECT_TRUE(w.form->AproposFrame->isVisible());
    EXPECT_TRUE(w.form->tbOuvrir->isHidden());
    // The settings panel closes the About page and keeps "Retour".
    w.Run("taOptions");
    EXPECT_FALSE(w.form->AproposFrame->isVisible());
    EXPECT_FALSE(w.Action("taApropos")->Checked());
    EXPECT_EQ(w.settings.ReturnMode, VideoOnly);
    // Closing the last panel restores VideoOnly at the stored size.
    w.Run("taOptions");
    EXPECT_EQ(w.form->DisplayMode(), VideoOnly);
    EXPECT_EQ(w.form->size(), QSize(800, 600));
    EXPECT_FALSE(w.form->tbOuvrir->isHidden());

    // Maximised by the user from the About panel, then restored.
    w.Run("taApropos");
    // Maximising from a panel closes it and keeps the earlier return mode. Restoring comes back to
    // VideoOnly.
    w.form->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Maximised; }));
    EXPECT_EQ(w.settings.ReturnMode, VideoOnly);
    EXPECT_FALSE(w.form->AproposFrame->isVisible());
    w.form->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == VideoOnly; }));
    // Maximised from a mode without a panel: that mode is "Retour".
    w.Run("taVideoSeule");
    w.form->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Maximised; }));
    EXPECT_EQ(w.settings.ReturnMode, Full);
}

TEST_F(DisplayModesTest, TheStoredSizeAndPlaceSurviveACloseAndRestart)
{
    StoreWindowSize({800, 600});
    // One clip serves all three windows.
    const QString clip = WriteClip(dir.path(), 3);
    {
        Window w;
        ASSERT_TRUE(w.Open(clip));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Full; }));
        // The user sizes and moves the window (on the 800 x 600 screen).
        w.form->setGeometry(30, 20, 700, 560);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.settings.Width == 700; }));
        EXPECT_EQ(w.settings.Height, 560);
    }
    {
        // Closed in the narrow window of an empty list: the size stays.
        Window w;
        EXPECT_EQ(w.form->size(), kNarrowSize);
    }
    Window w;
    ASSERT_TRUE(w.Open(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Full; }));
    // Both place and size come back once a clip restores the Full mode.
    EXPECT_EQ(w.form->geometry(), QRect(30, 20, 700, 560));
}

// ---------------------------------------------------------------- playback

TEST_F(DisplayModesTest, ThePositionTickShowsTheTextsOfTheFrameShown)
{
    Window w;
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 30)));
    // The tick is run by hand, then events are processed so the labels it updates are repainted
    // with their new text.
    w.form->Timerproc();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->VueFrame->labTimeStamp->text(), QStringLiteral("0:00:00:00"));
    // Going to the end of a 30-frame clip reaches frame 29. At 25 frames a second that shows as
    // "0:00:01:04", one second and 4 frames.
    w.Run("saAvanceEnd");
    w.form->Timerproc();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->VueFrame->labTimeStamp->text(), QStringLiteral("0:00:01:04"));
    // The slider runs from 0 to 1000 over the frames: 1000 * 29 / 30 = 966.
    EXPECT_EQ(w.form->VueFrame->tb->value(), 1000 * 29 / 30);
    EXPECT_EQ(w.form->BaseFrame->LabTimecode->text(), QStringLiteral("01.02.04.08"));
    EXPECT_EQ(w.form->BaseFrame->LabAudio1->text(), QStringLiteral("48000Hz 16bits stereo"));
    // One second back from frame 29 is 29 - 25 = 4.
    w.Run("saPreviousSecond");
    EXPECT_EQ(w.Position(), 4);
    w.Run("saPreviousFrame");
    EXPECT_EQ(w.Position(), 3);
    w.Run("saHome");
    EXPECT_EQ(w.Position(), 0);
    // One second forward from frame 0 is frame 25.
    w.Run("saNextSecond");
    EXPECT_EQ(w.Position(), 25);
}

TEST_F(DisplayModesTest, TheTickTextsFollowTheFramesTheFormatAndTheActiveFile)
{
    Window w;
    // "nn" stands for minutes here, "mm" for the month.
    w.settings.FormatShowDatecode = QStringLiteral("yyyy-mm-dd hh:nn:ss");
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 30)));
    TBaseFrame &info = *w.form->BaseFrame;
    auto tick = [&] {
        w.form->Timerproc();
        QCoreApplication::processEvents();
    };
    tick();
    EXPECT_EQ(info.labDatecode->text(), QStringLiteral("2005-06-07 08:09:10"));
    EXPECT_EQ(info.LabTimecode->text(), QStringLiteral("01.02.03.04"));
    EXPECT_EQ(info.LabImage->text(), QStringLiteral("720 x 576 (Pal 4x3)"));
    // A second later in the recording.
    w.Run("saNextSecond");
    tick();
    EXPECT_EQ(info.labDatecode->text(), QStringLiteral("2005-06-07 08:09:11"));
    EXPECT_EQ(info.LabTimecode->text(), QStringLiteral("01.02.04.04"));
    EXPECT_EQ(w.form->VueFrame->labTimeStamp->text(), QStringLiteral("0:00:01:00"));
    // The same frame in another format.
    w.settings.FormatShowDatecode = QStringLiteral("dd/mm/yyyy");
    tick();
    EXPECT_EQ(info.labDatecode->text(), QStringLiteral("07/06/2005"));

    // Another file, wide and recorded later, made the active one.
    const QString other = QDir(dir.path()).filePath(QStringLiteral("wide.avi"));
    // A 3-frame wide clip carrying a 2010 recording time, so its texts differ from the first clip.
    writeFileBytes(other, dvType1Avi(ffmpegRawDv(dir.path(), {.wide = true, .frames = 3},
                                                 QStringLiteral("2010-01-02T03:04:05Z"))));
    auto *list = w.form->Lframe->lf->ListModel();
    ASSERT_TRUE(OpenAndWait(*list, {other}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Count() == 2; }, kEventWaitMs));
    // Makes the new file active by its path, whatever row it landed in.
    for (int row = 0; row < list->Count(); ++row)
        if (list->GetFichier(row)->Path() == other)
            list->SetActiveIndex(row);
    // Waits until the new file is active and its preview graph is ready and settled before the
    // tick reads it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.form->ActiveFichier && w.form->ActiveFichier->Path() == other &&
                   w.viewdm.GraphReady();
        },
        kEventWaitMs));
    ASSERT_TRUE(w.viewdm.graph().GetState(std::chrono::milliseconds(kEventWaitMs)).complete);
    QTest::qWait(100);
    tick();
    // The texts now come from the new file: its date, its 16x9 picture and its first frame.
    EXPECT_EQ(info.labDatecode->text(), QStringLiteral("02/01/2010"));
    EXPECT_EQ(info.LabImage->text(), QStringLiteral("720 x 576 (Pal 16x9)"));
    EXPECT_EQ(w.form->VueFrame->labTimeStamp->text(), QStringLiteral("0:00:00:00"));
}

TEST_F(DisplayModesTest, VolumeStepsAndMute)
{
    Window w;
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 3)));
    // One step is 1000 and the top is 10000, so 9500 rises to 10000, not 10500. The gauge shows
    // volume / 100.
    w.settings.Volume = 9500;
    w.Run("saIncVolume");
    EXPECT_EQ(w.settings.Volume, 10000);
    EXPECT_EQ(w.form->BaseFrame->Gauge2->value(), 100);
    EXPECT_EQ(w.AudioVolume(), PreviewVolume(10000));

    // Muting sends 0 to the preview without changing the stored volume.
    w.Run("taMute");
    EXPECT_TRUE(w.settings.IsMuteOn);
    EXPECT_EQ(w.AudioVolume(), PreviewVolume(0));
    // Muted: the gauge moves, the sound stays off.
    w.Run("saDecVolume");
    EXPECT_EQ(w.settings.Volume, 9000);
    EXPECT_EQ(w.form->BaseFrame->Gauge2->value(), 90);
    EXPECT_EQ(w.AudioVolume(), PreviewVolume(0));
    // Unmuting sends the current 9000 to the preview.
    w.Run("taMute");
    EXPECT_FALSE(w.settings.IsMuteOn);
    EXPECT_EQ(w.AudioVolume(), PreviewVolume(9000));

    // 500 minus a 1000 step stops at 0.
    w.settings.Volume = 500;
    w.Run("saDecVolume");
    EXPECT_EQ(w.settings.Volume, 0);
    EXPECT_EQ(w.AudioVolume(), PreviewVolume(0));
}

TEST_F(DisplayModesTest, PlayThenPauseKeepsTheFrameReached)
{
    Window w;
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 50)));
    w.Run("saPlayStop");
    EXPECT_TRUE(w.Action("saPlayStop")->Checked());
    EXPECT_EQ(w.Action("saPlayStop")->Caption(), QStringLiteral("Pause"));
    // Plays for 400 ms so the position leaves frame 0.
    QTest::qWait(400);
    w.Run("saPlayStop");
    EXPECT_FALSE(w.Action("saPlayStop")->Checked());
    // The graph must report Paused within 2 seconds.
    EXPECT_EQ(w.viewdm.graph().GetState(std::chrono::milliseconds(2000)).state,
              media::FilterState::Paused);
    const std::int64_t reached = w.Position();
    EXPECT_GT(reached, 0);
    // While paused the position does not advance.
    QTest::qWait(200);
    EXPECT_EQ(w.Position(), reached);
}

TEST_F(DisplayModesTest, FullScreenCoversTheScreenAndLeavingRestoresModeAndSize)
{
    StoreWindowSize({800, 600});
    Window w;
    // The backdrop is given to the form before any full-screen request.
    Tplaque plaque;
    w.form->SetPlaque(&plaque);
    ASSERT_TRUE(w.Open(WriteClip(dir.path(), 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Full; }));
    // The picture size of the active file, used below for the expected aspect-kept rectangle.
    const TaviData &data = w.form->ActiveFichier->Data();
    // Full screen is entered once from video only and once from a maximised window.
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised);
        if (maximised) {
            w.form->setWindowState(Qt::WindowMaximized);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->DisplayMode() == Maximised; }));
        } else {
            w.Run("taVideoSeule");
        }
        // Mode, window geometry and video geometry are captured so leaving full screen can be
        // compared with them.
        const std::uint8_t mode = w.form->DisplayMode();
        const QRect before = w.form->geometry();
        const QRect videoBefore = w.form->VueFrame->vw->geometry();

        w.Run("taFullscreen");
        EXPECT_TRUE(w.form->IsFullScreen());
        EXPECT_TRUE(plaque.isVisible());
        const QRect screen = w.form->screen()->geometry();
        EXPECT_EQ(plaque.geometry(), screen);
        // In full screen the video widget moves onto the backdrop, which covers the whole screen.
        EXPECT_EQ(w.form->VueFrame->vw->parentWidget(), &plaque);
        // The picture's aspect, centred.
        EXPECT_EQ(w.form->VueFrame->vw->geometry(),
                  *FitRectKeepAspect(data.width, data.height, QRect(QPoint(0, 0), screen.size())));
        EXPECT_EQ(w.Action("taFullscreen")->Caption(), QStringLiteral("Quit the fullscreen"));

        // Leaving returns the video widget to the video frame and restores the mode, the maximised
        // state and both geometries.
        w.Run("taFullscreen");
        EXPECT_FALSE(w.form->IsFullScreen());
        EXPECT_FALSE(plaque.isVisible());
        EXPECT_EQ(w.form->VueFrame->vw->parentWidget(), w.form->VueFrame);
        EXPECT_EQ(w.form->DisplayMode(), mode);
        EXPECT_EQ(w.form->isMaximized(), maximised);
        EXPECT_EQ(w.form->geometry(), before);
        EXPECT_EQ(w.form->VueFrame->vw->geometry(), videoBefore);
        EXPECT_EQ(w.Action("taFullscreen")->Caption(), QStringLiteral("Fullscreen"));
    }
    // A change of mode while in full screen leaves it.
    w.Run("taFullscreen");
    w.form->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->IsFullScreen(); }));
    EXPECT_FALSE(plaque.isVisible());
}

} // namespace
} // namespace vidora::test
