// The main window's scene editor, overlay placement and copies, offscreen on
// a real DV file joined from three recordings: inserting and merging scenes
// with their titles and numbers, saving and reloading, the question about
// unsaved scenes, the overlay sliders on the paused picture, the editor's
// keys, and the picture on the clipboard against ffmpeg's decode.
#include "ui/uiform.h"

#include "files/widgets/fichierlistbox.h"
#include "formats/dvcodes.h"
#include "listopening.h"
#include "platform/media/filter.h"
#include "platform/media/graph.h"
#include "platform/media/widgets/video_frame_view.h"
#include "scenes/edittitres.h"
#include "scenes/scenefile.h"
#include "scenes/scenelist.h"
#include "scenes/widgets/edittitresform.h"
#include "scenes/widgets/scenelisteframe.h"
#include "settings/widgets/raccourcisform.h"
#include "support/dvfiles.h"
#include "support/isolatedhome.h"
#include "support/smalldisk.h"
#include "support/tools.h"
#include "ui/ubaseframe.h"
#include "ui/ueditincrust.h"
#include "ui/uvideframe.h"
#include "ui/uvueframe.h"
#include "video/filters/dv_superposer.h"
#include "video/graphs/viewgraph.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace vidora {
namespace {

using namespace std::chrono_literals;
using test::kEventWaitMs;
using test::OpenAndWait;
using test::runTool;

// Bytes in one raw DV frame as ffmpeg writes it; WriteJoined uses it both to check the stream's
// length and to step from one frame to the next.
constexpr int kFrameBytes = 144000;
// Frames in the joined clip, split 30, 30 and 15 over the three recordings; the slider tests map
// positions over this whole length.
constexpr int kFrames = 75;

// Three recordings of 30, 30 and 15 frames with dates of their own.
QString WriteJoined(const QString &dir, const QString &name)
{
    // Any other length than exactly kFrames whole frames gives an empty path, which SetUpTestSuite
    // asserts against.
    QByteArray raw = test::ffmpegRawDv(dir, {.frames = kFrames});
    if (raw.size() != kFrames * kFrameBytes)
        return {};
    // One date per recording, so the scene editor can tell the cuts at 30 and 60 apart as
    // different recordings.
    const TDvRecDateTime dates[] = {
        {2005, 6, 7, 8, 9, 10}, {2006, 1, 1, 12, 0, 0}, {2007, 7, 14, 18, 30, 0}};
    // Each frame gets the date of the recording it falls in: frame 45 fails f < 30 and passes f <
    // 60, so it takes dates[1].
    for (int f = 0; f < kFrames; ++f) {
        // The span covers exactly one frame, so the write cannot spill into its neighbour.
        auto *frame = reinterpret_cast<std::uint8_t *>(raw.data()) + f * kFrameBytes;
        WriteDvRecDateTime(std::span<std::uint8_t>(frame, kFrameBytes), 12,
                           dates[f < 30   ? 0
                                 : f < 60 ? 1
                                          : 2]);
    }
    // The dated DV stream is wrapped as a type-1 AVI under the given name.
    const QString path = QDir(dir).filePath(name);
    test::writeFileBytes(path, test::dvType1Avi(raw));
    return path;
}

// Mean absolute difference per colour byte between two pictures, from 0 (equal) to 255; two
// pictures that differ by 10 in every channel give 10.
double MeanDifference(const QImage &a, const QImage &b)
{
    // Both pictures are brought to one packed 3-byte layout so that a byte at a given offset means
    // the same channel in each.
    const QImage x = a.convertToFormat(QImage::Format_BGR888);
    const QImage y = b.convertToFormat(QImage::Format_BGR888);
    // Pictures of different sizes cannot be compared pixel by pixel, so they score the worst mean
    // there is.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    // Each row is read through its scan line, width * 3 bytes, so padding at the end of a row
    // never enters the sum.
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Divided by the count of bytes summed, which makes the result independent of picture size.
    return sum / (x.width() * x.height() * 3);
}

using RangeList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Each test gets its own window over its own copy of the joined video, already cut into its three
// recordings as scenes.
class SceneEditor : public ::testing::Test
{
protected:
    // Runs once for all tests of the suite: the joined video is made a single time and copied by
    // each SetUp.
    static void SetUpTestSuite()
    {
        // Sound goes to a null output, so playback does not depend on an audio device.
        qputenv("VIDORA_AUDIO_OUTPUT", "null");
        s_dir = std::make_unique<QTemporaryDir>();
        s_joined = WriteJoined(s_dir->path(), "joined.avi");
        // Without the joined file no test can run, so the suite's setup stops here.
        ASSERT_FALSE(s_joined.isEmpty());
    }
    // Removes the shared folder, and the joined video in it, after the last test.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Builds a fresh scene file of three scenes matching the recordings; their ends are exclusive,
    // so scene 2 spans frames 30 to 59.
    void SetUp() override
    {
        // A new work folder per test keeps one test's saved scene files away from the next.
        m_work = std::make_unique<QTemporaryDir>();
        m_video = QDir(VideoFolder()).filePath("holiday.avi");
        ASSERT_TRUE(QFile::copy(s_joined, m_video));
        // The scene writer is scoped to this block, so its Close has finished before the window
        // opens the video.
        TwriteScene writer(m_video);
        for (const auto &[start, end] : {std::pair{0u, 30u}, {30u, 60u}, {60u, 75u}})
            writer.AddScene(TSceneClass(start, end, TSceneContext{}));
        // A failed write would leave the tests reading a scene file they did not make.
        ASSERT_TRUE(writer.Close());

        settings.PreferencesMode = kPreferencesRegistry;
        // The form is built only after the settings use the registry mode, so it reads and writes
        // them there.
        form = std::make_unique<TUIForm>(settings, viewdm);
        // Each question about unsaved scenes is recorded and answered with `answer`, so tests can
        // count questions and choose the reply.
        form->OnAskSaveScenes = [this](const QString &question) {
            questions << question;
            return answer;
        };
        // The video is handed to Switch1 as its arguments; Activate below opens it.
        form->Switch1->Arguments = {m_video};
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settings.PreferencesMode = kPreferencesRegistry;
        form->Switch1->Activate();
        // The test body starts only once a file is active and the view's graph is ready to seek.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->ActiveFichier && viewdm.GraphReady(); },
                                    kEventWaitMs));
        // A short extra wait for events still queued after the graph became ready.
        QTest::qWait(100);
    }

    void TearDown() override
    {
        // Null when a derived SetUp skipped before the base one built the form.
        if (form) {
            // Any question raised by the close is answered no, so teardown never saves scenes.
            form->OnAskSaveScenes = [](const QString &) { return false; };
            form->close();
        }
        // The form goes before the registry settings are deleted, since its close can still write
        // them.
        form.reset();
        // Qt keeps the first settings folder it was shown for the whole
        // run: the settings saved at close must not reach later tests.
        settings.DeleteRegistryPreferences();
    }

    void Run(const char *name)
    {
        // Fails the test when the named action cannot run.
        ASSERT_TRUE(form->al().Find(QString::fromLatin1(name))->Execute());
    }

    TSceneClass &SceneAt(int index) { return *form->SFrame->GetScene(index); }
    // -1 stands for no current position.
    std::int64_t Position() const { return viewdm.CurrentPosition().value_or(-1); }

    QStringList Captions() const
    {
        QStringList items;
        for (int i = 0; i < form->SFrame->lb->count(); ++i)
            items << form->SFrame->lb->item(i)->text();
        return items;
    }

    // The scenes as (start, end) frame pairs, compared against expected cuts throughout.
    RangeList SceneRanges()
    {
        RangeList ranges;
        for (int i = 0; i < form->SFrame->Count(); ++i)
            ranges.emplace_back(SceneAt(i).StartFrame, SceneAt(i).EndFrame);
        return ranges;
    }

    // Where the video and its scene file lie.
    virtual QString VideoFolder() const { return m_work->path(); }

    // Shared by every test of the suite; set in SetUpTestSuite.
    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_joined;

    test::IsolatedHome home;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_video;
    Settings settings{SettingsEnvironment::forRunningProgram()};
    Tviewdm viewdm;
    std::unique_ptr<TUIForm> form;
    QStringList questions;
    // The reply given to every save question; false until a test sets it.
    bool answer = false;
};

// Static members need one definition outside the class.
std::unique_ptr<QTemporaryDir> SceneEditor::s_dir;
QString SceneEditor::s_joined;

// The video and its scene file on a small disk of their own.
class SceneEditorOnASmallDisk : public SceneEditor
{
protected:
    // The disk must exist before the base SetUp copies the video onto it through VideoFolder.
    void SetUp() override
    {
        // The video (11 MB) and its scene file, with a little room left.
        m_disk = std::make_unique<test::SmallDisk>(m_diskFolder.filePath("small"), 12 << 20);
        // Without a mounted disk the test is skipped before the base SetUp runs, which is why
        // TearDown checks for a form.
        if (!m_disk->isMounted())
            GTEST_SKIP() << m_disk->skipReason().toStdString();
        SceneEditor::SetUp();
    }
    // Places the video and its scene file on the small disk instead of the work folder.
    QString VideoFolder() const override { return m_disk->path(); }

    QTemporaryDir m_diskFolder;
    std::unique_ptr<test::SmallDisk> m_disk;
};

// Saving the edited scenes when the disk is full keeps the older scene file
// whole, tells why, and leaves the changes unsaved.
TEST_F(SceneEditorOnASmallDisk, SavingOnAFullDiskKeepsTheOlderFileAndShowsTheReason)
{
    // The scene file written by SetUp, kept to prove that a failed save leaves it byte for byte.
    const QString scn = QDir(VideoFolder()).filePath("holiday.scn");
    const QByteArray older = test::readFileBytes(scn);
    ASSERT_FALSE(older.isEmpty());
    Run("taEditerScenes");
    // Position 45 lies inside the second scene, so the insert cuts it and makes four scenes.
    viewdm.SeekTo(45);
    Run("saInsererScene");
    ASSERT_EQ(form->SFrame->Count(), 4);
    ASSERT_TRUE(form->SFrame->Modified);
    // The disk is filled only after the edit, so the failure is the save's own.
    m_disk->fill();

    QString shown;
    // The save shows its error in a modal box while Run is still waiting, so a timer reads and
    // accepts whichever box is up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    poll.start(20);
    Run("saEnregistrerScn");
    poll.stop();
    // The message names the file and the system's own wording for a full disk.
    EXPECT_TRUE(shown.contains(scn)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << shown.toStdString();
    // The older file is whole: no partial write replaced it.
    EXPECT_EQ(test::readFileBytes(scn), older);
    // A failed save leaves the edits marked unsaved.
    EXPECT_TRUE(form->SFrame->Modified);
    // Hidden files are listed too, so a leftover file of the failed save, with or without a
    // leading dot, would show; only the disk's filler and the two files are expected.
    EXPECT_EQ(QDir(VideoFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "holiday.avi", "holiday.scn"}));
}

// Walks one scene list through a cut, failed cuts, two merges, a save and a reload, checking
// titles and numbers at each step.
TEST_F(SceneEditor, InsertMergeRenumberSaveAndReload)
{
    Run("taEditerScenes");
    ASSERT_TRUE(form->ScenesEditing());
    EXPECT_TRUE(form->SFrame->isVisible());
    EXPECT_FALSE(form->Lframe->isVisible());
    // The three scenes SetUp wrote, with the first one selected and its details filled in.
    ASSERT_EQ(SceneRanges(), (RangeList{{0, 30}, {30, 60}, {60, 75}}));
    EXPECT_EQ(form->SFrame->lb->currentRow(), 0);
    EXPECT_TRUE(SceneAt(0).Detailed);
    // The window with its scene editor, for a person to look at.
    const QString shots = qEnvironmentVariable("VIDORA_SCREENSHOT_DIR");
    // The picture is written only when the variable names a folder.
    if (!shots.isEmpty())
        form->grab().save(QDir(shots).filePath("scene-editor.png"));

    SceneAt(1).Title = "Beach 2";
    SceneAt(1).Subtitle = "low tide";
    SceneAt(2).Title = "Garden 3";
    // Selecting a scene limits playback to its frames, 30 up to 60.
    form->SelectSceneAndSeek(1);
    EXPECT_EQ(viewdm.StartPosition(), 30);
    EXPECT_EQ(viewdm.StopPosition(), 60);

    // A cut inside scene 2; its own number in titles follows the renumbering.
    viewdm.SeekTo(40);
    // A cut at 40 splits [30, 60) into [30, 40) and [40, 60); the new part takes the title with
    // its number moved from 2 to 3.
    Run("saInsererScene");
    EXPECT_EQ(SceneRanges(), (RangeList{{0, 30}, {30, 40}, {40, 60}, {60, 75}}));
    EXPECT_EQ(SceneAt(2).Title, "Beach 3 <<");
    EXPECT_EQ(SceneAt(2).Subtitle, "low tide");
    EXPECT_EQ(SceneAt(3).Title, "Garden 4");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SceneAt(i).Number, i + 1);
    // Captions carry the new number and the renumbered title.
    EXPECT_EQ(Captions()[2], "Scene 3: Beach 3 <<");
    EXPECT_TRUE(SceneAt(2).Detailed);
    // Both halves come from the second recording, so they share its date.
    EXPECT_EQ(SceneAt(2).DatecodeText, SceneAt(1).DatecodeText) << "the same recording";
    // The first half runs from 30 to 40: 10 frames.
    EXPECT_EQ(SceneAt(1).DurationText, FormatDuration(10, form->SceneContext()));
    EXPECT_TRUE(form->SFrame->Modified);

    // At a boundary, or where no scene holds the position, nothing changes.
    for (const std::int64_t at : {40, 30}) {
        // 40 is now a cut and 30 was one already, so neither insert adds a scene.
        viewdm.SeekTo(at);
        Run("saInsererScene");
        EXPECT_EQ(form->SFrame->Count(), 4) << at;
    }

    // Scene 3 merges into scene 2, which takes its end and end text.
    const QString endText = SceneAt(2).EndText;
    // Deleting scene 3 (index 2, [40, 60)) joins it to scene 2, which now runs [30, 60).
    form->SelectSceneAndSeek(2);
    Run("saSupprimerScene");
    EXPECT_EQ(SceneRanges(), (RangeList{{0, 30}, {30, 60}, {60, 75}}));
    EXPECT_EQ(SceneAt(1).EndText, endText);
    EXPECT_EQ(SceneAt(1).Title, "Beach 2");
    EXPECT_EQ(SceneAt(2).Title, "Garden 3");
    // The second and third titles return to their old numbers.
    EXPECT_EQ(Captions(),
              (QStringList{SceneAt(0).GetCaption(), "Scene 2: Beach 2", "Scene 3: Garden 3"}));

    // The first scene has none before it.
    form->SelectSceneAndSeek(0);
    // Deleting the first scene has no scene to merge into, so the count stays 3.
    Run("saSupprimerScene");
    EXPECT_EQ(form->SFrame->Count(), 3);
    EXPECT_EQ(SceneAt(1).Title, "Beach 2") << "titles stay expanded";

    // After the save the reloaded list must match the editor field by field.
    Run("saEnregistrerScn");
    EXPECT_FALSE(form->SFrame->Modified);
    // The file is read back independently of the window.
    const TSceneList reread = LoadSceneListOf(m_video, form->SceneContext());
    ASSERT_EQ(reread.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reread[std::size_t(i)].Scene->StartFrame, SceneAt(i).StartFrame);
        EXPECT_EQ(reread[std::size_t(i)].Scene->EndFrame, SceneAt(i).EndFrame);
        EXPECT_EQ(reread[std::size_t(i)].Scene->Title, SceneAt(i).Title);
        EXPECT_EQ(reread[std::size_t(i)].Scene->Subtitle, SceneAt(i).Subtitle);
        EXPECT_EQ(reread[std::size_t(i)].Scene->ThumbOffset, SceneAt(i).ThumbOffset);
    }

    // Leaving the editor after a save asks nothing and gives playback the whole video, 0 to
    // kFrames.
    Run("taEditerScenes");
    EXPECT_FALSE(form->ScenesEditing());
    EXPECT_TRUE(questions.isEmpty()) << "nothing unsaved";
    EXPECT_TRUE(form->Lframe->isVisible());
    EXPECT_EQ(viewdm.StartPosition(), 0);
    EXPECT_EQ(viewdm.StopPosition(), kFrames);
}

// The thumbnail and titles of the second scene, [30, 60), set from the video and from the titles
// editor.
TEST_F(SceneEditor, ThumbnailFromTheVideoAndTitlesFromTheEditor)
{
    Run("taEditerScenes");
    form->SelectSceneAndSeek(1);
    viewdm.SeekTo(45);
    const QImage first = SceneAt(1).Thumbnail.copy();
    // A click on the video at 45 makes it the thumbnail: its offset is 45 - 30 = 15 into the
    // scene.
    QTest::mouseClick(form->VueFrame->vw, Qt::LeftButton);
    EXPECT_EQ(SceneAt(1).ThumbOffset, 15u);
    EXPECT_NE(SceneAt(1).Thumbnail, first);
    EXPECT_TRUE(form->SFrame->Modified);
    // The thumbnail takes the video back to its frame.
    viewdm.SeekTo(30);
    // A click on the thumbnail seeks to 30 + 15 = 45, away from the 30 just set.
    QTest::mouseClick(form->SceneBase->image, Qt::LeftButton);
    EXPECT_EQ(viewdm.CurrentPosition(), 45);

    // A click on the caption opens the titles editor, whose keys then carry
    // Ctrl; "Apply" gives the shown scene the expanded templates.
    QTest::mouseClick(form->SceneBase->memoTitre->viewport(), Qt::LeftButton);
    // While the titles editor is open, the window's shortcuts take Ctrl, so Del reaches the
    // editor's text.
    ASSERT_TRUE(form->EditerTitres->isVisible());
    EXPECT_EQ(form->al().Find("saOterFichier")->ShortCut(), QKeySequence("Ctrl+Del"));
    // %N becomes the scene number, %D its date text and %F the video's base name, as the checks
    // below show.
    form->EditerTitres->edTitre->setText("Scene %N: %D");
    form->EditerTitres->edSoustitre->setText("from %F");
    QTest::mouseClick(form->EditerTitres->btnApply, Qt::LeftButton);
    EXPECT_FALSE(form->EditerTitres->isVisible());
    // The second scene is number 2.
    EXPECT_EQ(SceneAt(1).Title, "Scene 2: " + SceneAt(1).DatecodeText);
    EXPECT_EQ(SceneAt(1).Subtitle, "from holiday");
    EXPECT_EQ(form->SceneBase->memoTitre->toPlainText(),
              SceneAt(1).Title + "\n" + SceneAt(1).Subtitle);
    EXPECT_EQ(Captions()[1], "Scene 2: " + SceneAt(1).Title);
    // Apply changes only the scene being shown.
    EXPECT_TRUE(SceneAt(0).Title.isEmpty()) << "only the shown scene";
    // The plain shortcut returns once the editor closes.
    EXPECT_EQ(form->al().Find("saOterFichier")->ShortCut(), QKeySequence("Del"));
}

// Every jump to a scene (a click on its row, F8/F9, a merge) brings the
// position slider with the picture, as a frame step then leaves it; and the
// details show the scene as a cut or a merge left it.
TEST_F(SceneEditor, TheSliderAndTheDetailsFollowEveryJumpAndEdit)
{
    // Each way of jumping to a scene must move the slider with the picture.
    Run("taEditerScenes");
    QSlider *slider = form->VueFrame->tb;
    // The slider shows the position in the whole video (75 frames).
    const auto sliderAt = [](std::int64_t frame) { return int(frame * 1000 / kFrames); };
    // A press and release at the row's centre, as a mouse click would give.
    const auto clickRow = [&](int row) {
        QListWidget *lb = form->SFrame->lb;
        const QPoint at = lb->visualItemRect(lb->item(row)).center();
        QTest::mousePress(lb->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(lb->viewport(), Qt::LeftButton, {}, at);
    };
    struct Jump
    {
        const char *how;
        std::function<void()> go;
        std::int64_t frame;
    };
    // Each jump lands on a scene start; F8 from 60 goes back to 30 and F9 from 30 goes to 60.
    const Jump jumps[] = {
        {"click on scene 3", [&] { clickRow(2); }, 60},
        {"F8", [&] { QTest::keyClick(form.get(), Qt::Key_F8); }, 30},
        {"F9", [&] { QTest::keyClick(form.get(), Qt::Key_F9); }, 60},
        {"click on scene 2", [&] { clickRow(1); }, 30},
    };
    for (const Jump &jump : jumps) {
        SCOPED_TRACE(jump.how);
        jump.go();
        ASSERT_EQ(Position(), jump.frame);
        EXPECT_EQ(slider->value(), sliderAt(jump.frame));
        // A step forward and back returns to the jump's frame before the next jump.
        Run("saNextFrame");
        EXPECT_EQ(slider->value(), sliderAt(jump.frame + 1)) << "a frame step moves it on";
        Run("saPreviousFrame");
    }
    // Moved by the person, the slider seeks within the scene played.
    clickRow(1);
    // 45 is inside scene 2, so the seek reaches it.
    slider->setValue(sliderAt(45));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Position() == 45; }, 3000)) << Position();
    // 70 maps to 933, past the scene's end at 60, so the position stops at 59.
    slider->setValue(sliderAt(70));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Position() == 59; }, 3000))
        << Position() << ": the scene's last frame";
    // A cut in scene 2 at 45: the details show its new length at once.
    viewdm.SeekTo(45);
    // A cut at 45 leaves scene 2 as [30, 45): 15 frames.
    Run("saInsererScene");
    ASSERT_EQ(SceneRanges(), (RangeList{{0, 30}, {30, 45}, {45, 60}, {60, 75}}));
    EXPECT_EQ(form->SceneBase->labDuree->text(),
              "Duration " + FormatDuration(15, form->SceneContext()));
    // Scene 3 merged into scene 2: scene 2 shown, as long as both.
    clickRow(2);
    // Deleting scene 3 ([45, 60)) joins it back into scene 2, which runs 30 frames again and is
    // shown from its start.
    Run("saSupprimerScene");
    EXPECT_EQ(form->SceneBase->labDuree->text(),
              "Duration " + FormatDuration(30, form->SceneContext()));
    EXPECT_EQ(form->SceneBase->labScene->text(), "Scene 2");
    EXPECT_EQ(Position(), 30);
    EXPECT_EQ(slider->value(), sliderAt(30)) << "after the merge";
}

// The titles editor shows all its texts whatever its preview holds, and its
// buttons look like buttons.
TEST_F(SceneEditor, TheTitlesEditorShowsItsWholeTextsAndFramedButtons)
{
    // The titles editor is opened from the scene editor and must lay out its labels fully, empty
    // or with templates.
    Run("taEditerScenes");
    Run("taEditerTitres");
    TEditerTitresForm *editor = form->EditerTitres;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // Every visible label must be at least as tall as its text needs and lie wholly inside the
    // editor.
    const auto expectWhole = [&](const char *when) {
        QApplication::processEvents();
        for (const QLabel *label : editor->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            // A wrapping label needs the height for its current width; others need their size
            // hint's height.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            EXPECT_GE(label->height(), needed)
                << when << ": " << label->text().left(40).toStdString();
            EXPECT_TRUE(editor->rect().contains(
                label->geometry().translated(label->parentWidget()->mapTo(editor, QPoint()))))
                << when << ": " << label->text().left(40).toStdString();
        }
    };
    // First with both texts empty.
    editor->edTitre->clear();
    editor->edSoustitre->clear();
    expectWhole("empty");
    // Then with the templates the studio button fills in.
    QTest::mouseClick(editor->btnStudio, Qt::LeftButton);
    expectWhole("the studio templates");
    for (const QToolButton *button : {editor->btnEmpty, editor->btnStudio, editor->btnCancel,
                                      editor->btnAll, editor->btnApply}) {
        // Framed buttons, not ones that only show an edge under the mouse.
        EXPECT_FALSE(button->autoRaise()) << button->text().toStdString();
        EXPECT_TRUE(editor->rect().contains(
            button->geometry().translated(button->parentWidget()->mapTo(editor, QPoint()))));
    }
    // The second run closes the titles editor again.
    Run("taEditerTitres");
}

// F8 and F9 follow the edited list, not the scene file on disk.
TEST_F(SceneEditor, NextAndPreviousSceneKeysFollowTheScenesBeingEdited)
{
    // Edited, not saved: the file still cuts at 30 and 60.
    Run("taEditerScenes");
    form->SelectSceneAndSeek(1);
    // Deleting scene 2 joins it into scene 1, leaving [0, 60) and [60, 75).
    Run("saSupprimerScene");
    ASSERT_EQ(SceneRanges(), (RangeList{{0, 60}, {60, 75}}));

    form->SelectSceneAndSeek(0);
    viewdm.SeekTo(10);
    // From 10 the next cut is 60, since the cut at 30 is gone.
    QTest::keyClick(form.get(), Qt::Key_F9);
    EXPECT_EQ(Position(), 60) << "F9 skips the merged cut";
    EXPECT_EQ(form->SFrame->lb->currentRow(), 1);
    QTest::keyClick(form.get(), Qt::Key_F8);
    // From 60, F8 goes to the start of the scene before, at 0.
    EXPECT_EQ(Position(), 0) << "F8 goes back to the merged scene";
    EXPECT_EQ(form->SFrame->lb->currentRow(), 0);

    // A cut made here is a scene the keys go to.
    viewdm.SeekTo(45);
    // A cut at 45 splits [0, 60) into [0, 45) and [45, 60).
    Run("saInsererScene");
    ASSERT_EQ(SceneRanges(), (RangeList{{0, 45}, {45, 60}, {60, 75}}));
    form->SelectSceneAndSeek(0);
    viewdm.SeekTo(20);
    // From 20, F9 reaches the new cut at 45.
    QTest::keyClick(form.get(), Qt::Key_F9);
    EXPECT_EQ(Position(), 45);
}

// Switching files or closing asks once about unsaved scenes, and saves or discards them for the
// video they belong to.
TEST_F(SceneEditor, UnsavedScenesAreAskedAboutOnceAndGoToTheirOwnVideo)
{
    // The scene file as SetUp wrote it, to see later that the answered yes rewrote it.
    const QByteArray saved = test::readFileBytes(CompanionFileName(m_video, ".scn"));
    Run("taEditerScenes");
    viewdm.SeekTo(10);
    // A cut at 10 inside [0, 30) makes four scenes and marks the list modified.
    Run("saInsererScene");
    ASSERT_TRUE(form->SFrame->Modified);

    // Another file becomes active: one question, the scenes saved to the
    // first video's file, the editor on the second one.
    const QString second = m_work->filePath("second.avi");
    ASSERT_TRUE(QFile::copy(s_joined, second));
    TFichierListModel *model = form->Lframe->lf->ListModel();
    model->OpenFichiers({second});
    // Waits until both files are listed and no opening script is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Count() == 2 && !ScriptWaiting; }));
    // This question gets yes.
    answer = true;
    // The row of the file that is not active yet.
    const int row = form->ActiveFichier->Path() == m_video ? 1 : 0;
    model->SetActiveIndex(row);
    model->UpdateActive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ActiveFichier->Path() == second; }));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(
        "Do you want to save the scenes in the scn file associated with holiday.avi?\r\n"));
    EXPECT_TRUE(questions[0].endsWith("If no, then all changes will be lost."));
    TSceneList first;
    ASSERT_TRUE(LoadScnFile(CompanionFileName(m_video, ".scn"), first, TSceneContext{}));
    // The four scenes were saved to the first video's file.
    EXPECT_EQ(first.size(), 4u);
    // Nothing was written for the second video.
    EXPECT_FALSE(QFile::exists(CompanionFileName(second, ".scn")));
    EXPECT_EQ(form->SFrame->VideoName, second);
    // A video without a scene file is shown as one scene.
    EXPECT_EQ(Captions(), (QStringList{"1: Unique Scene"}));

    // A change to the second list, discarded at close: asked once, and its
    // file left as it was (none).
    viewdm.SeekTo(10);
    Run("saInsererScene");
    // This time the answer is no, and earlier questions are forgotten so the close's own can be
    // counted.
    answer = false;
    questions.clear();
    form->close();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(QFile::exists(CompanionFileName(second, ".scn")));
    // The first file still holds the four scenes saved at the switch, not the three SetUp wrote.
    EXPECT_NE(test::readFileBytes(CompanionFileName(m_video, ".scn")), saved);
    form.reset();
}

// The scene-editor fixture with an overlay editor attached to its window.
class OverlayPlacement : public SceneEditor
{
protected:
    void SetUp() override
    {
        SceneEditor::SetUp();
        // The overlay editor writes the overlay's lines into the settings.
        editIncrust = std::make_unique<TEditIncrustForm>(&settings, &viewdm);
        // The form holds a pointer to the editor, which the form does not own.
        form->SetEditIncrustForm(editIncrust.get());
    }
    void TearDown() override
    {
        // The form is closed and destroyed first, so it never outlives the overlay editor it
        // points to.
        SceneEditor::TearDown();
        editIncrust.reset();
    }

    std::unique_ptr<TEditIncrustForm> editIncrust;

    // The picture the view shows after the overlay filter took the change.
    QImage PausedPicture()
    {
        // Waits until the overlay filter has shown a frame, then a little longer for the view to
        // show it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return viewdm.Superposer().FrameShown(); }, 3000));
        QTest::qWait(100);
        return form->VueFrame->vw->currentPicture();
    }
};

// Each slider key moves the text box, and the pixels that change all lie in the old or new box.
TEST_F(OverlayPlacement, SlidersMoveTheTextOfThePausedPictureOnly)
{
    // Without deinterlacing, which blends the text's rows into their
    // neighbours.
    settings.Deinterlace = false;
    // The changed settings are passed on before the picture is taken.
    form->ApplyOverlayPreferences();
    viewdm.SeekTo(20);
    // Opening the overlay editor turns the overlay on and swaps the position text for the sliders.
    Run("taEditerIncrust");
    ASSERT_TRUE(settings.IsIncrustOn) << "the editor shows the overlay";
    EXPECT_TRUE(form->VueFrame->incrustHorz->isVisible());
    EXPECT_FALSE(form->VueFrame->labTimeStamp->isVisible());
    // The paused picture is drawn again with the overlay.
    viewdm.Refresh();
    const QImage before = PausedPicture();
    const QRect oldBox = viewdm.Superposer().LastLayout().textBox;
    ASSERT_TRUE(viewdm.Superposer().LastLayout().drawn);

    struct Case
    {
        QSlider *slider;
        Qt::Key key;
        int *setting;
        int expected;
    };
    // Positions run 0..1000; PageDown on the horizontal slider moves X by -100.
    const int x = settings.IncrustPositionX;
    const int y = settings.IncrustPositionY;
    QImage last = before;
    QRect lastBox = oldBox;
    for (const Case &c :
         {Case{form->VueFrame->incrustHorz, Qt::Key_PageDown, &settings.IncrustPositionX, x - 100},
          Case{form->VueFrame->incrustVert, Qt::Key_PageUp, &settings.IncrustPositionY, y - 100}}) {
        SCOPED_TRACE(c.slider == form->VueFrame->incrustHorz ? "horizontal" : "vertical");
        c.slider->setFocus();
        QTest::keyClick(c.slider, c.key);
        EXPECT_EQ(*c.setting, c.expected);
        const QImage after = PausedPicture();
        const QRect newBox = viewdm.Superposer().LastLayout().textBox;
        EXPECT_NE(newBox, lastBox);
        // Every pixel that differs from the previous picture must lie where the text was or now
        // is.
        const QRect changedArea = lastBox.united(newBox);
        int inside = 0, outside = 0;
        for (int row = 0; row < after.height(); ++row)
            for (int col = 0; col < after.width(); ++col)
                if (after.pixel(col, row) != last.pixel(col, row))
                    ++(changedArea.contains(col, row) ? inside : outside);
        // Over 100 changed pixels show the text did move in the picture.
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
        // Each case compares against the picture and box the previous case left.
        last = after;
        lastBox = newBox;
    }
    // Closing the editor brings the position text back.
    Run("taEditerIncrust");
    EXPECT_FALSE(form->VueFrame->incrustHorz->isVisible());
    EXPECT_TRUE(form->VueFrame->labTimeStamp->isVisible());
}

TEST_F(OverlayPlacement, DraggingOnTheVideoPlacesTheTextThenThePreviewPausesAgain)
{
    // A drag on the video sets the overlay position while playing, then pauses again on release.
    QWidget *video = form->VueFrame->vw;
    auto state = [&] { return viewdm.graph().GetState(std::chrono::milliseconds(0)).state; };
    // Without the sliders a press places nothing.
    const int x = settings.IncrustPositionX;
    // Before the overlay editor opens, a press on the video leaves the position as it was.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(settings.IncrustPositionX, x);

    Run("taEditerIncrust");
    // The editor opens with the preview paused.
    ASSERT_EQ(state(), media::FilterState::Paused);
    const QPoint quarter(video->width() / 4, video->height() / 2);
    QTest::mousePress(video, Qt::LeftButton, {}, quarter);
    EXPECT_TRUE(form->OverlayDragging());
    EXPECT_EQ(state(), media::FilterState::Running) << "the text moves live";
    // Position is the press point in thousandths of the widget: a quarter across gives about 250.
    EXPECT_EQ(settings.IncrustPositionX, quarter.x() * 1000 / video->width());
    EXPECT_EQ(settings.IncrustPositionY, quarter.y() * 1000 / video->height());
    const QPoint corner(video->width() * 3 / 4, video->height() / 5);
    // A move carries the held left button, so the view treats it as part of the drag.
    QMouseEvent move(QEvent::MouseMove, corner, video->mapToGlobal(corner), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(video, &move);
    EXPECT_EQ(settings.IncrustPositionX, corner.x() * 1000 / video->width());
    EXPECT_EQ(form->VueFrame->incrustHorz->value(), settings.IncrustPositionX);
    // The sliders follow the drag, the vertical one inverted.
    EXPECT_EQ(form->VueFrame->incrustVert->value(), 1000 - settings.IncrustPositionY);
    // The overlay filter receives the new position as well.
    EXPECT_EQ(viewdm.Superposer().Settings().PosY, settings.IncrustPositionY);
    QTest::mouseRelease(video, Qt::LeftButton, {}, corner);
    EXPECT_FALSE(form->OverlayDragging());
    // Releasing the button ends the drag and pauses the preview again.
    EXPECT_EQ(state(), media::FilterState::Paused);
}

// A vertical move keeps alignment 3; a sideways move sets it to 1.
TEST_F(OverlayPlacement, SubtitleAlignmentTurnsCentredWhenTheTextMovesSideways)
{
    Run("taEditerIncrust");
    struct Case
    {
        QSlider *slider;
        std::uint8_t alignment;
    };
    for (const Case &c :
         {Case{form->VueFrame->incrustVert, 3}, Case{form->VueFrame->incrustHorz, 1}}) {
        // Each case starts from alignment 3.
        settings.IncrustAlignment = 3;
        form->VueFrame->incrustHorz->setValue(300); // from code: no change
        EXPECT_EQ(settings.IncrustAlignment, 3);
        // A key press counts as a move by the person, unlike setValue above.
        QTest::keyClick(c.slider, Qt::Key_PageUp);
        EXPECT_EQ(settings.IncrustAlignment, c.alignment);
        // The filter's alignment changes with the setting.
        EXPECT_EQ(viewdm.Superposer().Settings().Alignment, c.alignment);
    }
}

TEST_F(OverlayPlacement, WithTheEditorOpenSpaceTypesAndCtrlSpacePlays)
{
    // Both directions of the toggle are counted, so any run of the play action shows as one more.
    TtoggleAction *play = form->al().Toggle("saPlayStop");
    int plays = 0;
    play->OnfalseExecute = [&](QObject *) { ++plays; };
    play->OnTrueExecute = [&](QObject *) { ++plays; };
    // Starts unchecked and enabled, so the key can run the action.
    play->SetChecked(false);
    play->setEnabled(true);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget *target = form->VueFrame;

    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(plays, 1) << "Space plays while the editor is closed";
    Run("taEditerIncrust");
    ASSERT_TRUE(editIncrust->isVisible());
    // Opening the editor may move focus, so the main window is activated again before the keys.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // With the editor open Space is not the play key; Ctrl+Space is.
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(plays, 1);
    QTest::keyClick(target, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(plays, 2);
    // Closing the editor gives Space back to play.
    Run("taEditerIncrust");
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(plays, 3) << "the key is back";
    EXPECT_EQ(play->ShortCut(), QKeySequence(Qt::Key_Space));
}

// The main window's keys hold in its tool windows: the key that opened the
// commands-and-keys window closes it from there, and the scene keys move the
// video from the overlay editor.
TEST_F(OverlayPlacement, TheWindowsKeysWorkInItsToolWindows)
{
    // The commands window lists the window's actions and keys.
    TRaccourcisForm commands(settings, form->al().Actions());
    form->SetRaccourcisForm(&commands);
    const auto activate = [](QWidget *window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    ASSERT_TRUE(activate(form.get()));
    // F11 opens the commands window from the main window.
    QTest::keyClick(form.get(), Qt::Key_F11);
    ASSERT_TRUE(commands.isVisible());
    ASSERT_TRUE(activate(&commands));
    // F11 pressed in the commands window's grid reaches the main window's toggle and closes the
    // window.
    QTest::keyClick(commands.StringGrid1, Qt::Key_F11);
    EXPECT_FALSE(commands.isVisible()) << "F11 in the commands window closes it";
    EXPECT_FALSE(form->al().Toggle("taRaccourcis")->Checked());

    Run("taEditerScenes");
    Run("taEditerIncrust");
    ASSERT_TRUE(editIncrust->isVisible());
    ASSERT_TRUE(activate(editIncrust.get()));
    // The scene editor starts at the first scene; F9 moves to the next cut at 30.
    ASSERT_EQ(Position(), 0);
    QTest::keyClick(editIncrust.get(), Qt::Key_F9);
    EXPECT_EQ(Position(), 30) << "F9 in the overlay editor";
    // Alt+J runs the toggle that opened the editor, closing it.
    QTest::keyClick(editIncrust.get(), Qt::Key_J, Qt::AltModifier);
    EXPECT_FALSE(editIncrust->isVisible()) << "Alt+J, which opened it, closes it";
}

// Typed lines reach the settings at once, survive closing the editor, and are drawn within the
// picture near its corner.
TEST_F(OverlayPlacement, PersonalLinesAreKeptAndDrawnInsideThePicture)
{
    // Near the right and bottom edges, so a long line risks leaving the picture.
    settings.IncrustPositionX = 900;
    settings.IncrustPositionY = 900;
    settings.IncrustAlignment = 2;
    form->ApplyOverlayPreferences();
    Run("taEditerIncrust");
    // Shows the page holding the personal lines.
    QTest::mouseClick(editIncrust->tbTexte, Qt::LeftButton);
    editIncrust->edPerso1->clear();
    QTest::keyClicks(editIncrust->edPerso1, "Trip to %F");
    editIncrust->edPerso2->clear();
    QTest::keyClicks(editIncrust->edPerso2, "filmed %D at %T, then edited at home");
    // Each keystroke updates the settings, with the templates unexpanded.
    EXPECT_EQ(settings.Text1, "Trip to %F");
    EXPECT_EQ(settings.Text2, "filmed %D at %T, then edited at home");

    // Closed and opened again, the editor and the picture show what was typed.
    Run("taEditerIncrust");
    // Closed and opened again.
    Run("taEditerIncrust");
    EXPECT_EQ(editIncrust->edPerso1->text(), "Trip to %F");
    // %F expands to the video's base name.
    const QString line1 = "Trip to " + QFileInfo(m_video).completeBaseName();
    EXPECT_EQ(settings.Incrust.Line1, line1);
    // The paused picture is drawn again to capture its layout.
    viewdm.Refresh();
    PausedPicture();
    const OverlayLayout layout = viewdm.Superposer().LastLayout();
    ASSERT_TRUE(layout.drawn);
    EXPECT_EQ(layout.lines[0].text, line1);
    EXPECT_TRUE(layout.lines[1].text.startsWith("filmed "));
    // Both lines lie inside the picture, the long second one too.
    EXPECT_TRUE(QRect(0, 0, 720, 576).contains(layout.textBox))
        << layout.textBox.x() << "," << layout.textBox.y() << " " << layout.textBox.width() << "x"
        << layout.textBox.height();
    // The long second line keeps the box wide.
    EXPECT_GT(layout.textBox.width(), 300);
}

// The copied picture matches ffmpeg's decode of the same frame closer than that of another frame.
TEST_F(OverlayPlacement, TheCopiedPictureIsFfmpegsFrame)
{
    // Without the overlay the copy holds only the decoded picture.
    settings.IsIncrustOn = false;
    form->ApplyOverlayPreferences();
    viewdm.SeekTo(40);
    Run("saCopierImagedansPP");
    const QImage copied = QApplication::clipboard()->image();
    // The picture at the display aspect of the entry: 720 x 540 for 4:3.
    const QSize size(form->ActiveFichier->Data().width, form->ActiveFichier->Data().height);
    // 720 x 576 shown at 4:3 is 720 x 540.
    ASSERT_EQ(copied.size(), QSize(720, 540));
    // ffmpeg's frame, scaled to the entry's size, for comparison.
    const auto reference = [&](int frame) {
        return test::ffmpegFrame(m_video, frame)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const double own = MeanDifference(copied, reference(40));
    EXPECT_LT(own, 10.0);
    // At least twice as close to frame 40 as to frame 10, so the copy is this frame and not a
    // nearby one.
    EXPECT_LT(own * 2, MeanDifference(copied, reference(10)));
}

// Each copy entry puts its text on the clipboard, and file names keep their case.
TEST_F(OverlayPlacement, TheInformationTextsGoToTheClipboard)
{
    // A name in mixed case: the copied names keep it, as the file has it.
    const QString mixed = QFileInfo(m_video).absoluteDir().filePath("Holiday In ROME.avi");
    // A copy of the video under a mixed-case name, opened as a second file.
    ASSERT_TRUE(QFile::copy(m_video, mixed));
    m_video = mixed;
    TFichierListModel *model = form->Lframe->lf->ListModel();
    ASSERT_TRUE(OpenAndWait(*model, {m_video}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->Count() == 2 && !ScriptWaiting; }, kEventWaitMs));
    // The new entry becomes the active file.
    for (int row = 0; row < model->Count(); ++row)
        if (model->GetFichier(row)->FullPath() == m_video)
            model->SetActiveIndex(row);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->ActiveFichier && form->ActiveFichier->FullPath() == m_video &&
                   viewdm.GraphReady();
        },
        kEventWaitMs));
    // The short name has no folder.
    const QString name = QFileInfo(m_video).fileName();
    struct Case
    {
        const char *entry;
        QString text;
    };
    for (const Case &c :
         {Case{"Copy the codec", form->BaseFrame->LabCodec->text()},
          Case{"Copy the full name", m_video}, Case{"Copy the short name", name},
          Case{"Copy the size of file", QLocale().toString(qlonglong(QFileInfo(m_video).size()))},
          Case{"Copy audio",
               form->BaseFrame->LabAudio1->text() + '\r' + form->BaseFrame->LabAudio2->text()}}) {
        SCOPED_TRACE(c.entry);
        // A cleared clipboard keeps a previous entry's text from passing the check.
        QApplication::clipboard()->clear();
        QAction *entry = nullptr;
        // Entries are found by their shown text.
        for (QAction *a : form->copiermenu->actions())
            if (a->text() == QLatin1String(c.entry))
                entry = a;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), c.text);
    }
    // The menu has 11 entries, of which these five are checked.
    EXPECT_EQ(form->copiermenu->actions().size(), 11);
}

} // namespace
} // namespace vidora
