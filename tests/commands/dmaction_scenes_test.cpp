// The scene commands on real DV files: scene files by recording date (files
// joined from recordings of different dates), at fixed intervals, cutting
// into scenes (each file's frames and sound against the matching slice of
// the source, decoded by ffmpeg), the listing export and the companions'
// deletion.
#include "dmaction_stage.h"

#include "formats/dvcodes.h"
#include "scenes/scenefile.h"
#include "scenes/scenelist.h"
#include "support/isolatedhome.h"

#include <QDir>

namespace vidora::test {
namespace {

constexpr int kFrameBytes = 144000;
constexpr int kNtscFrameBytes = 120000;

// 75 PAL frames: three recordings of 30, 30 and 15 frames with their own
// dates, joined.
QByteArray JoinedRecordings(const QString &dir)
{
    QByteArray raw = ffmpegRawDv(dir, {.frames = 75});
    if (raw.size() != 75 * kFrameBytes)
        return {};
    const TDvRecDateTime dates[] = {
        {2005, 6, 7, 8, 9, 10}, {2006, 1, 1, 12, 0, 0}, {2007, 7, 14, 18, 30, 0}};
    for (int f = 0; f < 75; ++f) {
        TDvRecDateTime d = dates[f < 30 ? 0 : f < 60 ? 1 : 2];
        d.Second = static_cast<std::uint8_t>(d.Second + (f % 30) / 25);
        auto *frame = reinterpret_cast<std::uint8_t *>(raw.data()) + f * kFrameBytes;
        WriteDvRecDateTime(std::span<std::uint8_t>(frame, kFrameBytes), 12, d);
    }
    return raw;
}

struct Scene
{
    std::uint32_t start, end;
};

std::vector<Scene> ScenesOf(const QString &video)
{
    TSceneList list;
    EXPECT_TRUE(LoadScnFile(CompanionFileName(video, ".scn"), list, TSceneContext{}));
    std::vector<Scene> scenes;
    for (const TSceneItem &item : list)
        scenes.push_back({item.Scene->StartFrame, item.Scene->EndFrame});
    return scenes;
}

bool operator==(const Scene &a, const Scene &b)
{
    return a.start == b.start && a.end == b.end;
}

void PrintTo(const Scene &s, std::ostream *os)
{
    *os << "[" << s.start << ", " << s.end << ")";
}

// ffmpeg's decoding: one MD5 per video frame, and the sound as 16-bit PCM.
QStringList FrameHashes(const QString &path)
{
    const ToolResult r =
        runTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    QStringList hashes;
    for (const QString &line : QString::fromUtf8(r.out).split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            hashes << line.section(',', -1).trimmed();
    return hashes;
}

QByteArray Sound(const QString &path)
{
    return runTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec",
                              "pcm_s16le", "-"})
        .out;
}

// `frames` NTSC frames from two recordings joined at `join`, each with its
// own date; the time code advances frame by frame.
QByteArray JoinedNtscRecordings(const QString &dir, int frames, int join)
{
    const int frameBytes = kNtscFrameBytes;
    QByteArray raw = ffmpegRawDv(dir, {.ntsc = true, .frames = frames});
    if (raw.size() != frames * frameBytes)
        return {};
    for (int f = 0; f < frames; ++f) {
        const TDvRecDateTime d = f < join ? TDvRecDateTime{2004, 12, 31, 23, 59, 50}
                                          : TDvRecDateTime{2005, 3, 1, 10, 0, 0};
        auto *frame = reinterpret_cast<std::uint8_t *>(raw.data()) + f * frameBytes;
        WriteDvRecDateTime(std::span<std::uint8_t>(frame, frameBytes), 10, d);
    }
    return raw;
}

// The first video frame of a file as stored (the DV frame with its packs).
QByteArray FirstDvFrame(const QString &path)
{
    return runTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-frames:v", "1", "-c",
                              "copy", "-f", "rawvideo", "-"})
        .out;
}

// The subcode and VAUX blocks (blocks 1 to 5 of every DIF sequence) of an
// NTSC frame: every pack but the audio's, which the muxer writes anew.
QByteArray PackBlocks(const QByteArray &frame)
{
    QByteArray blocks;
    for (int seq = 0; seq < 10 && frame.size() == kNtscFrameBytes; ++seq)
        blocks += frame.mid(seq * 12000 + 80, 5 * 80);
    return blocks;
}

// The video frames ffprobe decodes.
int CountedFrames(const QString &path)
{
    const ToolResult r =
        runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    return QString::fromUtf8(r.out).trimmed().toInt();
}

std::string PackText(const QByteArray &frame)
{
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    TDvTimecode tc;
    TDvRecDateTime date;
    if (frame.size() != kNtscFrameBytes || !ReadDvTimecode(bytes, 10, tc) ||
        !ReadDvRecDateTime(bytes, 10, date))
        return "no packs";
    return QString::asprintf("%02d:%02d:%02d:%02d %04d-%02d-%02d %02d:%02d:%02d", tc.Hours,
                             tc.Minutes, tc.Seconds, tc.Frames, date.Year, date.Month, date.Day,
                             date.Hour, date.Minute, date.Second)
        .toStdString();
}

class SceneCommands : public DmActionStage
{
protected:
    // Writes the video's scene file.
    static void WriteScenes(const QString &video, const std::vector<Scene> &scenes)
    {
        TwriteScene writer(video);
        for (const Scene &s : scenes)
            writer.AddScene(TSceneClass(s.start, s.end, TSceneContext{}));
        ASSERT_TRUE(writer.Close());
    }

    QString Ntsc(int type, int frames, int join)
    {
        const QByteArray raw = JoinedNtscRecordings(Path(""), frames, join);
        EXPECT_FALSE(raw.isEmpty());
        ntscRaw = raw;
        const QString video = Path(QStringLiteral("ntsc%1_%2.avi").arg(type).arg(frames));
        if (type == 1) {
            writeFileBytes(video, dvType1Avi(raw));
        } else {
            const QString rawPath = Path("ntsc.dv");
            writeFileBytes(rawPath, raw);
            EXPECT_TRUE(ffmpegDvType2Avi(rawPath, video));
        }
        return video;
    }

    QByteArray ntscRaw; // the frames of the last NTSC source

    QString Joined(int type, bool sound = true)
    {
        const QByteArray raw = JoinedRecordings(Path(""));
        EXPECT_FALSE(raw.isEmpty());
        const QString video =
            Path(QStringLiteral("joined%1%2.avi").arg(type).arg(sound ? "" : "mute"));
        if (type == 1) {
            writeFileBytes(video, dvType1Avi(raw));
        } else {
            const QString rawPath = Path("joined.dv");
            writeFileBytes(rawPath, raw);
            EXPECT_TRUE(ffmpegDvType2Avi(rawPath, video, sound));
        }
        return video;
    }
};

TEST_F(SceneCommands, ScenesByDateBreakAtTheJoins)
{
    for (int type : {1, 2}) {
        const QString video = Joined(type);
        AddEntry(video);
        ASSERT_TRUE(Run("CreerScnByDate")) << type;
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(ScenesOf(video), (std::vector<Scene>{{0, 30}, {30, 60}, {60, 75}})) << type;
        source.Clear();
    }
}

TEST_F(SceneCommands, ScenesAtFixedIntervalsAndNoneForAnIntervalOfZero)
{
    const QString video = Joined(1);
    AddEntry(video);
    ASSERT_TRUE(Run("CreerScnByIntervalle", {"1"}));
    EXPECT_EQ(ScenesOf(video), (std::vector<Scene>{{0, 25}, {25, 50}, {50, 75}}));
    questions.Script({TModalResult::mrYes}); // the existing scene file is replaced
    ASSERT_TRUE(Run("CreerScnByIntervalle", {"2"}));
    EXPECT_EQ(ScenesOf(video), (std::vector<Scene>{{0, 50}, {50, 75}}));

    QFile::remove(CompanionFileName(video, ".scn"));
    for (const char *interval : {"0", "-5", "x"}) {
        questions.Script({});
        Run("CreerScnByIntervalle", {interval});
        EXPECT_FALSE(QFile::exists(CompanionFileName(video, ".scn"))) << interval;
    }
}

// Hard cuts between visibly different pictures (a moving test picture,
// plain colours, colour bars) away from whole seconds: every scene boundary
// lies within one frame of a cut, and the scenes cover the file.
TEST_F(SceneCommands, ScenesByContentBreakWithinAFrameOfTheHardCuts)
{
    const int cuts[] = {17, 40, 60};
    const int frames = 75;
    const QString raw = Path("cuts.dv");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i",
                            "testsrc=size=720x576:rate=25:duration=0.68[a];"
                            "color=c=0x2040c0:size=720x576:rate=25:duration=0.92[b];"
                            "smptebars=size=720x576:rate=25:duration=0.8[c];"
                            "color=c=orange:size=720x576:rate=25:duration=0.6[d];"
                            "[a][b][c][d]concat=n=4:v=1:a=0",
                            "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "3",
                            "-pix_fmt", "yuv420p", "-f", "dv", raw}));
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        const QString video = Path(QStringLiteral("cuts%1.avi").arg(type));
        if (type == 1)
            writeFileBytes(video, dvType1Avi(readFileBytes(raw)));
        else
            ASSERT_TRUE(ffmpegDvType2Avi(raw, video));
        AddEntry(video);
        ASSERT_TRUE(Run("CreerScnByContenu"));
        EXPECT_TRUE(Errors().empty());
        const std::vector<Scene> scenes = ScenesOf(video);
        ASSERT_EQ(scenes.size(), std::size(cuts) + 1) << ::testing::PrintToString(scenes);
        EXPECT_EQ(scenes.front().start, 0u);
        EXPECT_EQ(scenes.back().end, std::uint32_t(frames));
        for (std::size_t k = 0; k < std::size(cuts); ++k) {
            EXPECT_EQ(scenes[k].end, scenes[k + 1].start);
            EXPECT_LE(std::abs(int(scenes[k].end) - cuts[k]), 1)
                << "cut at " << cuts[k] << ": " << ::testing::PrintToString(scenes);
        }
        source.Clear();
    }
}

// The subtitle command's .srt: one cue per recording, read back by ffprobe.
TEST_F(SceneCommands, SubtitlesChangeAtTheJoins)
{
    const QString video = Joined(1);
    settings.Incrust.When = 0;
    settings.Incrust.Line1 = "%D1";
    settings.Incrust.DateFormat1 = "yyyy-mm-dd";
    AddEntry(video);
    ASSERT_TRUE(Run("CreerSrt"));
    EXPECT_TRUE(Errors().empty());
    const ToolResult probe =
        runTool("ffprobe", {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of",
                            "csv=p=0", CompanionFileName(video, ".srt")});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"0.000000,1.200000", "1.200000,1.200000", "2.400000,0.600000"}));
}

TEST_F(SceneCommands, TheSceneFileOfADetectionLoadsIntoTheSceneList)
{
    const QString video = Joined(2);
    AddEntry(video);
    ASSERT_TRUE(Run("CreerScnByDate"));
    const TSceneList list = LoadSceneListOf(video, TSceneContext{});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Text, "Scene 3: ");
}

TEST_F(SceneCommands, CuttingWritesEachScenesFramesAndSound)
{
    struct Case
    {
        int type;
        bool sound;
    };
    for (const Case &c : {Case{1, true}, Case{2, true}, Case{2, false}}) {
        const QString video = Joined(c.type, c.sound);
        {
            TwriteScene writer(video);
            for (const Scene &s : {Scene{0, 30}, Scene{30, 60}, Scene{60, 75}})
                writer.AddScene(TSceneClass(s.start, s.end, TSceneContext{}));
            ASSERT_TRUE(writer.Close());
        }
        AddEntry(video);
        ASSERT_TRUE(Run("CutScenes")) << c.type;
        EXPECT_TRUE(Errors().empty()) << c.type;
        const QStringList sourceFrames = FrameHashes(video);
        const QByteArray sourceSound = c.sound ? Sound(video) : QByteArray();
        ASSERT_EQ(sourceFrames.size(), 75);
        const qsizetype soundPerFrame = 48000 / 25 * 4; // 16-bit stereo
        int k = 0;
        for (const Scene &s : {Scene{0, 30}, Scene{30, 60}, Scene{60, 75}}) {
            const QString part = CompanionFileName(video, QStringLiteral("_scene_%1.avi").arg(++k));
            ASSERT_TRUE(QFile::exists(part)) << part.toStdString();
            EXPECT_EQ(FrameHashes(part), sourceFrames.mid(s.start, s.end - s.start))
                << part.toStdString();
            // Without a sound stream the DV frames' own sound is cut with them.
            if (c.sound) {
                EXPECT_EQ(
                    Sound(part).toHex(),
                    sourceSound.mid(s.start * soundPerFrame, (s.end - s.start) * soundPerFrame)
                        .toHex())
                    << part.toStdString();
            }
        }
        source.Clear();
    }
}

// NTSC frames last 1001/30000 s, which no whole number of 100 ns units is:
// each piece starts on its scene's first frame and ends before the next
// scene's, whether the scenes are set by hand (3, 2 and 5 frames) or made at
// one-second intervals (30, 30 and 3 frames of 63).
TEST_F(SceneCommands, CuttingNtscGivesEachSceneItsOwnFrames)
{
    struct Case
    {
        int type;
        int frames;
        std::vector<Scene> scenes; // none: every second
    };
    const std::vector<Case> cases = {
        {1, 10, {{0, 3}, {3, 5}, {5, 10}}},
        {2, 10, {{0, 3}, {3, 5}, {5, 10}}},
        {1, 63, {}},
        {2, 63, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.frames << " frames");
        const QString video = Ntsc(c.type, c.frames, 4);
        AddEntry(video);
        std::vector<Scene> scenes = c.scenes;
        if (scenes.empty()) {
            ASSERT_TRUE(Run("CreerScnByIntervalle", {"1"}));
            scenes = ScenesOf(video);
            ASSERT_EQ(scenes, (std::vector<Scene>{{0, 30}, {30, 60}, {60, 63}}));
        } else {
            WriteScenes(video, scenes);
        }
        ASSERT_TRUE(Run("CutScenes"));
        EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

        const QStringList sourceFrames = FrameHashes(video);
        ASSERT_EQ(sourceFrames.size(), c.frames);
        int total = 0;
        int k = 0;
        for (const Scene &scene : scenes) {
            const QString part = CompanionFileName(video, QStringLiteral("_scene_%1.avi").arg(++k));
            SCOPED_TRACE(part.toStdString());
            ASSERT_TRUE(QFile::exists(part));
            const int frames = CountedFrames(part);
            EXPECT_EQ(frames, int(scene.end - scene.start));
            total += frames;
            EXPECT_EQ(FrameHashes(part), sourceFrames.mid(scene.start, scene.end - scene.start));
            // The packs of the piece's first frame are those of the scene's
            // first frame: its time code and recording date, byte for byte.
            const QByteArray first = FirstDvFrame(part);
            const QByteArray own =
                ntscRaw.mid(qsizetype(scene.start) * kNtscFrameBytes, kNtscFrameBytes);
            EXPECT_EQ(PackText(first), PackText(own));
            EXPECT_TRUE(PackBlocks(first) == PackBlocks(own))
                << "the first frame's packs differ from frame " << scene.start << "'s";
        }
        EXPECT_EQ(total, c.frames) << "the pieces add up to the source";
        source.Clear();
    }
}

// Answering No to an existing piece skips that piece only: the file's next
// scenes are cut, and so are the scenes of the next files of the run,
// whether the declined file comes first or after one that was cut whole.
TEST_F(SceneCommands, ADeclinedPieceSkipsThatSceneOnly)
{
    const std::vector<Scene> scenes = {{0, 30}, {30, 60}, {60, 75}};
    const QString joined = Joined(1);
    QStringList videos;
    for (const char *name : {"a.avi", "b.avi", "c.avi"}) {
        const QString video = Path(name);
        ASSERT_TRUE(QFile::copy(joined, video));
        WriteScenes(video, scenes);
        AddEntry(video);
        videos << video;
    }
    // a and c have a first piece already, which the user keeps.
    for (const QString &video : {videos[0], videos[2]})
        writeFileBytes(CompanionFileName(video, "_scene_1.avi"), "kept");
    questions.Script({TModalResult::mrNo, TModalResult::mrNo});
    ASSERT_TRUE(Run("CutScenes"));
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(questions.Texts().size(), 2u);

    const QStringList sourceFrames = FrameHashes(joined);
    for (const QString &video : videos) {
        SCOPED_TRACE(video.toStdString());
        for (int k = 1; k <= 3; ++k) {
            const QString part = CompanionFileName(video, QStringLiteral("_scene_%1.avi").arg(k));
            if (k == 1 && video != videos[1]) {
                EXPECT_EQ(readFileBytes(part), QByteArray("kept"));
                continue;
            }
            const Scene &scene = scenes[std::size_t(k - 1)];
            EXPECT_EQ(FrameHashes(part), sourceFrames.mid(scene.start, scene.end - scene.start))
                << part.toStdString();
        }
    }
}

// A scene file cut short or garbled is no scene list: the exports and the
// cut report the command's error and write nothing.
TEST_F(SceneCommands, ADamagedSceneFileIsNeitherExportedNorCut)
{
    const QString video = Joined(1);
    const QString scn = CompanionFileName(video, ".scn");
    WriteScenes(video, {{0, 30}, {30, 60}, {60, 75}});
    const QByteArray whole = readFileBytes(scn);
    const auto entry = AddEntry(video);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // The header kept, the rest overwritten with text.
    const QByteArray garbled = whole.left(24) + QByteArray(whole.size() - 24, 'g');
    for (const Case &c : {Case{"truncated", whole.left(whole.size() - 5)}, Case{"garbled", garbled},
                          Case{"empty", QByteArray()}}) {
        SCOPED_TRACE(c.what);
        writeFileBytes(scn, c.bytes);
        for (const char *command : {"ExporterScenesTexte", "CutScenes"}) {
            const std::size_t before = Errors().size();
            source.SetSelected(entry, true);
            ASSERT_TRUE(Run(command)) << command;
            const auto errors = Errors();
            ASSERT_EQ(errors.size(), before + 1) << command << ::testing::PrintToString(errors);
            EXPECT_NE(errors.back().find(scn.toStdString()), std::string::npos) << errors.back();
        }
        EXPECT_EQ(QDir(Path("")).entryList({"joined1*"}, QDir::Files | QDir::Hidden),
                  (QStringList{"joined1.avi", "joined1.scn"}));
    }
}

// Scenes at intervals need the file's frame rate and length: without them
// the command says so and writes nothing.
TEST_F(SceneCommands, ScenesAtIntervalsOfAFileWithoutFramesAreAnError)
{
    const QString video = Path("notavideo.avi");
    writeFileBytes(video, QByteArray(4000, 'x'));
    AddEntry(video);
    ASSERT_TRUE(Run("CreerScnByIntervalle", {"1"}));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("no frame rate"), std::string::npos) << errors[0];
    EXPECT_FALSE(QFile::exists(CompanionFileName(video, ".scn")));
}

TEST_F(SceneCommands, TheListingExportAndDeletingTheCompanions)
{
    IsolatedHome home; // the trash
    const QString video = Joined(1);
    AddEntry(video);
    ASSERT_TRUE(Run("CreerScnByIntervalle", {"1"}));
    writeFileBytes(CompanionFileName(video, ".srt"), "1\r\n");
    settings.FormatShowDatecode = "yyyy-mm-dd hh:nn:ss";
    ASSERT_TRUE(Run("ExporterScenesTexte"));
    const QByteArray listing = readFileBytes(CompanionFileName(video, "_scn.txt"));
    // No preview: the details come from the file's own frame 50.
    EXPECT_TRUE(listing.contains("\r\n  3, 0:00:02:00, 0:00:02:24, 01.00, 2006-01-01 12:00:00, "
                                 "01.02.05.04, , \r\n"))
        << listing.constData();

    questions.Script({TModalResult::mrYes});
    ASSERT_TRUE(Run("SupprimerScn"));
    questions.Script({TModalResult::mrYes});
    ASSERT_TRUE(Run("SupprimerSrt"));
    EXPECT_FALSE(QFile::exists(CompanionFileName(video, ".scn")));
    EXPECT_FALSE(QFile::exists(CompanionFileName(video, ".srt")));
    EXPECT_TRUE(QFile::exists(video));
}

// The listing lines of a "_scn.txt" file.
QStringList ListingLines(const QString &path)
{
    QStringList scenes;
    for (const QString &line : QString::fromUtf8(readFileBytes(path)).split("\r\n"))
        if (line.startsWith("  "))
            scenes << line;
    return scenes;
}

TEST_F(SceneCommands, TheListingsOfTwoFilesHoldTheDetailsOfEachFilesOwnFrames)
{
    settings.FormatShowDatecode = "yyyy-mm-dd hh:nn:ss";
    // PAL type 1 and NTSC type 2, each joined from recordings of its own.
    const QString pal = Joined(1);
    const QByteArray ntscFrames = joinedRecordingsDv(
        Path(""), true, {{20, {2010, 2, 3, 19, 59, 58}}, {20, {2011, 11, 12, 7, 0, 0}}});
    ASSERT_FALSE(ntscFrames.isEmpty());
    writeFileBytes(Path("ntsc.dv"), ntscFrames);
    const QString ntsc = Path("ntsc.avi");
    ASSERT_TRUE(ffmpegDvType2Avi(Path("ntsc.dv"), ntsc));
    AddEntry(pal);
    AddEntry(ntsc);
    ASSERT_TRUE(Run("CreerScnByDate"));
    ASSERT_TRUE(Run("ExporterScenesTexte"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(
        ListingLines(CompanionFileName(pal, "_scn.txt")),
        (QStringList{"  1, 0:00:00:00, 0:00:01:04, 01.05, 2005-06-07 08:09:10, 01.02.03.04, , ",
                     "  2, 0:00:01:05, 0:00:02:09, 01.05, 2006-01-01 12:00:00, 01.02.04.09, , ",
                     "  3, 0:00:02:10, 0:00:02:24, 00.15, 2007-07-14 18:30:00, 01.02.05.14, , "}));
    EXPECT_EQ(
        ListingLines(CompanionFileName(ntsc, "_scn.txt")),
        (QStringList{"  1, 0:00:00:00, 0:00:00:19, 00.20, 2010-02-03 19:59:58, 01.02.03.04, , ",
                     "  2, 0:00:00:20, 0:00:01:09, 00.20, 2011-11-12 07:00:00, 01.02.03.24, , "}));
}

// The video of one scene, in the list, with the documents the program asks
// the desktop to open recorded in `opened`.
//
// A test that starts the office helper runs no command after that start:
// QProcess starts the helper with clone(CLONE_VM | CLONE_VFORK), which
// ThreadSanitizer's clone interceptor follows into the child on the memory
// it shares with the parent, and the runtime then loses the locks of the
// process's later command workers (their hand-over to the GUI thread is
// reported as a race on their stack, "failed to restore the stack"). The
// stored and the unattended export are therefore two tests, and ctest runs
// each in a process of its own, under ThreadSanitizer too.
class OfficeDocumentCommands : public SceneCommands
{
protected:
    void SetUp() override
    {
        SceneCommands::SetUp();
        video = Joined(1);
        out = CompanionFileName(video, ".ods");
        WriteScenes(video, {{0, 75}});
        AddEntry(video);
        action.OpenDocument = [this](const QString &file) {
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
            opened << file;
            return true;
        };
    }

    // Exports go through the built office helper to the installed office;
    // the test is skipped without them (the caller returns when IsSkipped()).
    void UseOfficeHelper()
    {
#ifdef VIDORA_OFFICE_HELPER_PATH
        if (FindOfficeProgram().isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed";
        action.OfficeSetup.officePath.clear();
        action.OfficeSetup.helperPath = VIDORA_OFFICE_HELPER_PATH;
#else
        GTEST_SKIP() << "vidora-office was not built (no LibreOffice SDK)";
#endif
    }

    QString video;
    QString out; // the spreadsheet export's output
    QStringList opened;
};

TEST_F(OfficeDocumentCommands, AStoredDocumentIsOpenedAndAFailedOneIsNot)
{
    // A failed export opens nothing.
    action.OfficeSetup.officePath = Path("no-office/soffice.bin");
    Run("ExporterScenesCalc");
    EXPECT_FALSE(Errors().empty());
    EXPECT_TRUE(opened.isEmpty());
    UseOfficeHelper();
    if (IsSkipped())
        return;
    ASSERT_TRUE(Run("ExporterScenesCalc"));
    EXPECT_EQ(opened, QStringList{out});
}

// From a script or the command line nobody may be there to see it.
TEST_F(OfficeDocumentCommands, ADocumentStoredForAScriptIsNotOpened)
{
    UseOfficeHelper();
    if (IsSkipped())
        return;
    writeFileBytes(out, "an older document");
    action.Unattended = true;
    questions.Script({TModalResult::mrYes}); // the existing document is replaced
    ASSERT_TRUE(Run("ExporterScenesCalc"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(readFileBytes(out).startsWith("PK")) << "not replaced by a spreadsheet";
}

} // namespace
} // namespace vidora::test
