/*
 * Tests the DV splitter, which takes interleaved DV frames or the DV video of a type 2 file and
 * creates a video output plus 16-bit stereo audio outputs from the input type. SplitRun wires a
 * BufferSource into the splitter and, once the input is connected and the outputs exist, one
 * RecordingSink per output. Frames come from the ffmpeg command-line tool or are built by hand
 * with DvFrame, where put12 and put16 write samples at the places the DV shuffling gives them, so
 * the PCM can be checked sample by sample. Further tests cover wrong-size frames, delivery on the
 * input's thread, feeding a DV muxer, seeking, pausing and being picked by Render.
 */
#include "platform/media/filters/dv_muxer.h"
#include "platform/media/filters/dv_splitter.h"
#include "platform/media/filters/null_renderer.h"
#include "support/dvframe.h"
#include "support/media_filters.h"
#include "support/media_hang_guard.h"
#include "support/tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace vidora::media;
using namespace vidora::test;
using namespace std::chrono_literals;

// DVINFO of a stream: AAUX source payload (PC1..PC4, PC1 lowest) and the VAUX
// source payload whose PC3 bit 5 tells 625/50 from 525/60.
MediaType interleavedType(std::uint32_t aauxSource, bool pal)
{
    // Both AAUX source words get the same payload, so the two pair descriptions always agree.
    DvInfo info;
    info.dwDVAAuxSrc = aauxSource;
    info.dwDVAAuxSrc1 = aauxSource;
    // The two words differ only in byte 2, where 0x20 sets the PAL bit named above.
    info.dwDVVAuxSrc = pal ? 0xff20ffffu : 0xff00ffffu;
    return MediaType::interleaved(subtype::Dvsd, info);
}

// AAUX source payloads: 48 kHz 16-bit PAL, 32 kHz 12-bit NTSC.
constexpr std::uint32_t kPal48k16 = 0xc0e000d8u;
constexpr std::uint32_t kNtsc32k12 = 0xd1c030ceu;

// Buffer source → DV splitter → one recording sink per output, run to the end.
struct SplitRun : TestGraph
{
    std::shared_ptr<BufferSource> source;
    std::shared_ptr<DvSplitterFilter> splitter = std::make_shared<DvSplitterFilter>();
    // Filled by connect() in output order: the video sink first, then one per audio pair.
    std::vector<std::shared_ptr<RecordingSink>> sinks;

    // The delivery mode is set here, before anything is connected or run.
    SplitRun(const MediaType &type, std::vector<QByteArray> frames,
             std::int64_t frameDuration = 400000, bool onInputThread = false)
        : source(std::make_shared<BufferSource>(
              BufferSource::Stream{type, std::move(frames), frameDuration}))
    {
        splitter->setDeliverOnInputThread(onInputThread);
        graph.AddFilter(source, "source");
        graph.AddFilter(splitter, "DV Splitter");
    }
    bool connect()
    {
        // The splitter's outputs exist only after its input connects, so the output count is read
        // afterwards.
        if (!graph.ConnectDirect(source->outputAt(0), *splitter->inputPin()))
            return false;
        for (std::size_t i = 0; i < splitter->outputCount(); ++i) {
            sinks.push_back(std::make_shared<RecordingSink>());
            graph.AddFilter(sinks.back(), "sink " + std::to_string(i));
            if (!graph.ConnectDirect(splitter->outputAt(i), sinks.back()->input()))
                return false;
        }
        return true;
    }
    // Complete, and no error even while stopping.
    bool run() { return TestGraph::run(10s) && log.count(GraphEventCode::ErrorAbort) == 0; }
};

TEST(DvSplitter, CreatesItsOutputsFromTheInputType)
{
    struct Case
    {
        const char *what;
        MediaType type;
        std::vector<std::string> pins;
        int height;
        int rate;
    };
    // A plain video type without DVINFO, as a type 2 file carries; the splitter must still give it
    // one 48 kHz pair.
    VideoInfoHeader ntscVideo;
    ntscVideo.bmiHeader.biWidth = 720;
    ntscVideo.bmiHeader.biHeight = 480;
    ntscVideo.bmiHeader.biCompression = fourCC("dvsd");
    ntscVideo.bmiHeader.biSizeImage = 120000;
    ntscVideo.AvgTimePerFrame = 333667;
    // A blank DVINFO falls back to one 48 kHz pair with the system taken from the VAUX word. An
    // AAUX source of 0xff bytes gives no audio output at all.
    const Case cases[] = {
        {"PAL, 48 kHz 16-bit",
         interleavedType(kPal48k16, true),
         {"Input", "DVVidOut0", "AudOut00"},
         576,
         48000},
        {"NTSC, 32 kHz 12-bit: two pairs",
         interleavedType(kNtsc32k12, false),
         {"Input", "DVVidOut0", "AudOut00", "AudOut01"},
         480,
         32000},
        {"blank DVINFO: PAL, one 48 kHz pair",
         interleavedType(0, true),
         {"Input", "DVVidOut0", "AudOut00"},
         576,
         48000},
        {"AAUX source of filler bytes: frames without sound",
         interleavedType(0xffffffffu, false),
         {"Input", "DVVidOut0"},
         480,
         0},
        {"DV video of a type 2 file",
         MediaType::video(subtype::Dvsd, ntscVideo),
         {"Input", "DVVidOut0", "AudOut00"},
         480,
         48000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No frames: only pin creation and output types are checked.
        SplitRun run(c.type, {});
        EXPECT_EQ(pinNames(*run.splitter), std::vector<std::string>{"Input"});
        ASSERT_TRUE(run.connect());
        EXPECT_EQ(pinNames(*run.splitter), c.pins);
        const auto video = run.splitter->outputAt(0).connectionType().videoInfo();
        ASSERT_TRUE(video);
        EXPECT_EQ(run.splitter->outputAt(0).connectionType().subtype(), subtype::Dvsd);
        EXPECT_EQ(video->bmiHeader.biHeight, c.height);
        // Every audio output is stereo 16-bit, 12-bit pairs included; only the rate follows the
        // input.
        for (std::size_t i = 1; i < run.splitter->outputCount(); ++i) {
            const auto wave = run.splitter->outputAt(i).connectionType().waveFormat();
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->nSamplesPerSec, static_cast<std::uint32_t>(c.rate));
            EXPECT_EQ(wave->nChannels, 2);
            EXPECT_EQ(wave->wBitsPerSample, 16);
        }
        // The outputs lose their connections with the input's.
        ASSERT_TRUE(run.graph.Disconnect(*run.splitter->inputPin()));
        for (std::size_t i = 0; i < run.splitter->outputCount(); ++i)
            EXPECT_FALSE(run.splitter->outputAt(i).isConnected());
    }

    // A splitter outside any graph checks what its input refuses: audio, interleaved DV with only
    // major type and subtype, and RGB video.
    DvSplitterFilter splitter;
    EXPECT_FALSE(splitter.inputPin()->acceptsType(testAudioType()));
    EXPECT_FALSE(
        splitter.inputPin()->acceptsType(MediaType(MajorType::Interleaved, subtype::Dvsd)));
    VideoInfoHeader rgb;
    EXPECT_FALSE(splitter.inputPin()->acceptsType(MediaType::video(subtype::Rgb24, rgb)));
}

// The 16-bit audio is what ffmpeg's own DV demuxer decodes from the same
// frames, and the video is the frames themselves with their times.
TEST(DvSplitter, AudioEqualsWhatFfmpegDecodes)
{
    HangGuard guard(60s);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *what;
        bool pal;
        int rate;
    };
    const Case cases[] = {{"PAL 48 kHz", true, 48000},
                          {"NTSC 48 kHz", false, 48000},
                          {"PAL 32 kHz", true, 32000},
                          {"NTSC 44.1 kHz", false, 44100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("in.dv"));
        const QString size = c.pal ? "720x576" : "720x480";
        const QString fps = c.pal ? "25" : "30000/1001";
        // Half a second of test picture and a beeping sine, encoded to DV by ffmpeg. The same file
        // decoded by ffmpeg to s16le is the reference.
        const auto made =
            runTool("ffmpeg",
                    {"-y",
                     "-v",
                     "error",
                     "-f",
                     "lavfi",
                     "-i",
                     "testsrc=size=" + size + ":rate=" + fps,
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("sine=frequency=440:beep_factor=3:sample_rate=%1").arg(c.rate),
                     "-t",
                     "0.5",
                     "-ac",
                     "2",
                     "-c:v",
                     "dvvideo",
                     "-pix_fmt",
                     c.pal ? "yuv420p" : "yuv411p",
                     "-c:a",
                     "pcm_s16le",
                     "-ar",
                     QString::number(c.rate),
                     "-f",
                     "dv",
                     path});
        if (made.exitCode != 0) {
            // ffmpeg's DV muxer takes 48 kHz and 32 kHz only, depending on the version.
            ASSERT_NE(c.rate, 48000) << made.err.toStdString();
            continue;
        }
        const auto decoded = runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
        const auto frames = splitDvFrames(readFileBytes(path));
        // Half a second gives at least ten frames at either frame rate.
        ASSERT_GE(frames.size(), 10u);

        const std::int64_t frameDuration = c.pal ? 400000 : 333667;
        // The blank DVINFO says nothing of the rate, so matching ffmpeg at 32 kHz shows the rate
        // is read from the frames.
        SplitRun run(interleavedType(0, c.pal), frames, frameDuration);
        ASSERT_TRUE(run.connect());
        ASSERT_EQ(run.sinks.size(), 2u);
        ASSERT_TRUE(run.run());
        // Video passes through unchanged, frame for frame.
        EXPECT_EQ(run.sinks[0]->samples(), frames);
        const QByteArray audio = run.sinks[1]->joined();
        EXPECT_EQ(audio.size(), decoded.out.size());
        EXPECT_TRUE(audio == decoded.out) << "audio differs from ffmpeg's";
        const auto audioTimes = run.sinks[1]->times();
        ASSERT_EQ(audioTimes.size(), frames.size());
        // Frame 3's audio carries frame 3's time range, and video and audio times agree
        // throughout.
        EXPECT_EQ(audioTimes[3], (TimeRange{3 * frameDuration, 4 * frameDuration}));
        EXPECT_EQ(run.sinks[0]->times(), audioTimes);
    }
}

// Hand-built frames: sample places follow the shuffling of IEC 61834-2
// (sequence (n/3 + 2(n%3)) mod half, block 3(n%3) + (n mod P)/(P/3), data
// position n/P, P = 54 for 625/50).
struct Sample12
{
    int pair; // 0: first half of the sequences, 1: second half
    int n;    // sample number in the frame
    int left;
    int right; // 12-bit codes
};

// Writes one 12-bit stereo sample of a 625/50 frame, with six sequences per pair and P = 54. Each
// data position holds three bytes: the high eight bits of left, then of right, then both low
// nibbles. For n = 1279: sequence (426 + 2) % 6 = 2, block 3 + 37 / 18 = 5 and position 23, so
// bytes 74 to 76 after the block's AAUX offset.
void put12(DvFrame &frame, const Sample12 &s)
{
    const int seq = (s.n / 3 + 2 * (s.n % 3)) % 6 + 6 * s.pair;
    const int block = 3 * (s.n % 3) + (s.n % 54) / 18;
    const std::size_t at =
        DvFrame::aauxOffset(seq, block) + 5 + 3 * static_cast<std::size_t>(s.n / 54);
    // Masking keeps only the 12 code bits.
    const auto l = static_cast<unsigned>(s.left) & 0xfff;
    const auto r = static_cast<unsigned>(s.right) & 0xfff;
    frame.setByte(at, static_cast<std::uint8_t>(l >> 4));
    frame.setByte(at + 1, static_cast<std::uint8_t>(r >> 4));
    frame.setByte(at + 2, static_cast<std::uint8_t>((l & 0xf) << 4 | (r & 0xf)));
}

// The 16-bit form: the channel picks the half of the sequences, and each position holds two bytes,
// most significant first. n = 1943 lands in sequence 3, block 6 + 53 / 18 = 8 and position 35, at
// bytes 75 and 76; 36 × 54 = 1944 samples fill the area.
void put16(DvFrame &frame, int n, int channel, std::uint16_t value)
{
    const int seq = (n / 3 + 2 * (n % 3)) % 6 + 6 * channel;
    const int block = 3 * (n % 3) + (n % 54) / 18;
    const std::size_t at =
        DvFrame::aauxOffset(seq, block) + 5 + 2 * static_cast<std::size_t>(n / 54);
    frame.setByte(at, static_cast<std::uint8_t>(value >> 8));
    frame.setByte(at + 1, static_cast<std::uint8_t>(value & 0xff));
}

// Reads sample n of channel 0 or 1 from interleaved stereo little-endian PCM, at byte (2n +
// channel) × 2.
std::int16_t sampleAt(const QByteArray &pcm, int n, int channel)
{
    const qsizetype at = (2 * static_cast<qsizetype>(n) + channel) * 2;
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm.at(at)) |
                                     static_cast<std::uint8_t>(pcm.at(at + 1)) << 8);
}

TEST(DvSplitter, ReadsTwelveBitFourChannelAudioAsTwoStereoPairs)
{
    HangGuard guard(20s);
    DvFrame frame(DvStandard::Pal);
    // 0x50 in both halves: AF_SIZE 16 (1264 + 16 = 1280 samples), 625/50,
    // 32 kHz (SMP 2), 12-bit (QU 1).
    for (int seq = 0; seq < 12; ++seq)
        frame.setAauxPack(seq, seq % 2 == 0 ? 3 : 0, aauxSourcePack(0xd0, 0x30, 0xe0, 0xd1));
    // Codes and their 16-bit values from the segment table: linear up to
    // ±511, then 256 codes per segment, each doubling the step.
    const Sample12 samples[] = {
        {0, 0, 0x100, 0xfff},    // 256, -1
        {0, 1, 0x200, 0xe00},    // 512, -512
        {0, 2, 0x7ff, 0x801},    // 32704, -32641
        {0, 3, 0x800, 0x300},    // error: the last good sample again; 1024
        {0, 1279, 0x580, 0xa7f}, // (0x580 - 1024) << 4 = 6144; -6145
        {1, 0, 0x010, 0x020},    // second pair: 16, 32
        {1, 60, 0x3ff, 0xc00},   // (0x3ff - 512) << 2 = 2044; -2045
    };
    // Places left unwritten stay zero and decode as silence, which is checked for second-pair
    // sample 1 below.
    for (const auto &s : samples)
        put12(frame, s);

    // Both delivery modes must decode the same.
    for (const bool onInputThread : {false, true}) {
        SCOPED_TRACE(onInputThread ? "on the input's thread" : "queued");
        SplitRun run(interleavedType(kNtsc32k12, true), {frame.toByteArray()}, 400000,
                     onInputThread);
        ASSERT_TRUE(run.connect());
        ASSERT_EQ(run.sinks.size(), 3u);
        ASSERT_TRUE(run.run());
        const QByteArray first = run.sinks[1]->joined();
        const QByteArray second = run.sinks[2]->joined();
        // One frame gives each pair 1280 stereo samples of 4 bytes.
        ASSERT_EQ(first.size(), 1280 * 4);
        ASSERT_EQ(second.size(), 1280 * 4);
        // Sample 3's left code is an error, so it repeats sample 2's left value, 32704; its right
        // channel decodes normally.
        const std::pair<int, int> firstExpected[] = {
            {256, -1}, {512, -512}, {32704, -32641}, {32704, 1024}};
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(sampleAt(first, n, 0), firstExpected[n].first);
            EXPECT_EQ(sampleAt(first, n, 1), firstExpected[n].second);
        }
        EXPECT_EQ(sampleAt(first, 1279, 0), 6144);
        EXPECT_EQ(sampleAt(first, 1279, 1), -6145);
        EXPECT_EQ(sampleAt(second, 0, 0), 16);
        EXPECT_EQ(sampleAt(second, 0, 1), 32);
        EXPECT_EQ(sampleAt(second, 60, 0), 2044);
        EXPECT_EQ(sampleAt(second, 60, 1), -2045);
        // Never written: all-zero code bits give 0.
        EXPECT_EQ(sampleAt(second, 1, 0), 0);
    }
}

TEST(DvSplitter, ConcealsErrorSamplesAndKeepsToTheAudioArea)
{
    HangGuard guard(20s);
    // 625/50 48 kHz 16-bit with AF_SIZE 63: 1959 samples announced, 1944 fit.
    DvFrame frame(DvStandard::Pal);
    for (int seq = 0; seq < 12; ++seq)
        frame.setAauxPack(seq, seq % 2 == 0 ? 3 : 0, aauxSourcePack(0xff, 0x00, 0xe0, 0xc0));
    put16(frame, 0, 0, 0x1234);
    put16(frame, 0, 1, 0xfedc);
    put16(frame, 1, 0, 0x8000); // error: repeats 0x1234
    put16(frame, 1, 1, 0x0042);
    // n = 1943 is the last position that fits; the 15 samples announced beyond it are not read.
    put16(frame, 1943, 0, 0x0101);
    put16(frame, 1943, 1, 0x7fff);
    // The next frame starts with an error in both channels: each repeats its
    // channel's last good sample of the frame before.
    DvFrame next = frame;
    put16(next, 0, 0, 0x8000);
    put16(next, 0, 1, 0x8000);

    SplitRun run(interleavedType(kPal48k16, true), {frame.toByteArray(), next.toByteArray()});
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.run());
    const QByteArray pcm = run.sinks[1]->joined();
    // Two frames of 1944 stereo samples: the count is capped at what fits, not the 1959 announced.
    ASSERT_EQ(pcm.size(), 2 * 1944 * 4);
    EXPECT_EQ(sampleAt(pcm, 0, 0), 0x1234);
    EXPECT_EQ(sampleAt(pcm, 0, 1), static_cast<std::int16_t>(0xfedc));
    EXPECT_EQ(sampleAt(pcm, 1, 0), 0x1234);
    EXPECT_EQ(sampleAt(pcm, 1, 1), 0x0042);
    EXPECT_EQ(sampleAt(pcm, 1943, 0), 0x0101);
    EXPECT_EQ(sampleAt(pcm, 1943, 1), 0x7fff);
    // The second frame's first sample: both channels are errors and repeat 0x0101 and 0x7fff from
    // the frame before, so concealment carries across frames.
    EXPECT_EQ(sampleAt(pcm, 1944, 0), 0x0101);
    EXPECT_EQ(sampleAt(pcm, 1944, 1), 0x7fff);
    // Sample 1 of the second frame: its left error takes 0x0101, the last good left value by then,
    // not the 0x1234 of the first frame.
    EXPECT_EQ(sampleAt(pcm, 1945, 0), 0x0101);
    EXPECT_EQ(sampleAt(pcm, 1945, 1), 0x0042);
}

TEST(DvSplitter, PassesFramesOfTheWrongSizeAsVideoOnly)
{
    HangGuard guard(20s);
    DvFrame good(DvStandard::Pal);
    for (int seq = 0; seq < 12; ++seq)
        good.setAauxPack(seq, seq % 2 == 0 ? 3 : 0, aauxSourcePack(0xd8, 0x00, 0xe0, 0xc0));
    const QByteArray frame = good.toByteArray();
    const QByteArray tooShort = frame.left(1000);
    const QByteArray tooLong = frame + QByteArray(1, 0);
    const QByteArray cut = frame.left(143999);
    // A 525/60-sized frame without audio packs gives silence of the standard length.
    const QByteArray ntsc(120000, 0);
    // Full PAL, 1000 bytes, one byte too long, empty, one byte short, a zeroed 525/60-sized frame,
    // and full PAL again.
    const std::vector<QByteArray> frames{frame, tooShort, tooLong, QByteArray(), cut, ntsc, frame};

    for (const bool onInputThread : {false, true}) {
        SCOPED_TRACE(onInputThread ? "on the input's thread" : "queued");
        SplitRun run(interleavedType(kPal48k16, true), frames, 400000, onInputThread);
        ASSERT_TRUE(run.connect());
        ASSERT_TRUE(run.run());
        EXPECT_EQ(run.sinks[0]->samples(), frames);
        const auto audio = run.sinks[1]->samples();
        // Only frames 0, 5 and 6 have a DV frame size, so only they yield audio; the others go out
        // as video only.
        ASSERT_EQ(audio.size(), 3u);
        // 1920 samples × 4 bytes: 48 kHz stereo 16-bit at 25 fps.
        EXPECT_EQ(audio[0].size(), 1920 * 4);
        EXPECT_EQ(audio[1], QByteArray(1600 * 4, 0)); // frame 5: first of the five-frame cycle
        EXPECT_EQ(audio[2].size(), 1920 * 4);
    }
}

// Asked to, the splitter hands every output its samples on the thread that
// brings the frame (no thread of its own), with the same samples and times
// the queued outputs give.
TEST(DvSplitter, DeliversOnItsInputsThreadWhenAsked)
{
    HangGuard guard(20s);
    DvFrame frame(DvStandard::Pal);
    for (int seq = 0; seq < 12; ++seq)
        frame.setAauxPack(seq, seq % 2 == 0 ? 3 : 0, aauxSourcePack(0xd8, 0x00, 0xe0, 0xc0));
    put16(frame, 7, 0, 0x1234);
    const std::vector<QByteArray> frames(10, frame.toByteArray());
    // Indexed by the bool: [0] queued, [1] on the input's thread.
    std::vector<QByteArray> video[2];
    std::vector<QByteArray> audio[2];
    std::vector<std::optional<TimeRange>> audioTimes[2];
    for (const bool onInputThread : {false, true}) {
        SCOPED_TRACE(onInputThread ? "on the input's thread" : "queued");
        SplitRun run(interleavedType(kPal48k16, true), frames, 400000, onInputThread);
        ASSERT_TRUE(run.connect());
        ASSERT_EQ(run.sinks.size(), 2u);
        std::mutex mutex;
        std::set<std::thread::id> threads[2];
        for (std::size_t i = 0; i < 2; ++i)
            run.sinks[i]->onRender = [&, i](const MediaSample &) {
                std::lock_guard lock(mutex);
                threads[i].insert(std::this_thread::get_id());
                return Flow::Ok;
            };
        ASSERT_TRUE(run.run());
        // Each output uses one thread for all its samples, and the two threads are the same
        // exactly when delivering on the input's thread.
        ASSERT_EQ(threads[0].size(), 1u);
        ASSERT_EQ(threads[1].size(), 1u);
        EXPECT_EQ(threads[0] == threads[1], onInputThread);
        video[onInputThread] = run.sinks[0]->samples();
        audio[onInputThread] = run.sinks[1]->samples();
        audioTimes[onInputThread] = run.sinks[1]->times();
    }
    EXPECT_EQ(video[1], frames);
    EXPECT_EQ(audio[1].size(), frames.size());
    // put16 at sample 7 keeps the audio from being silence, so comparing the two modes means
    // something.
    EXPECT_EQ(audio[1], audio[0]);
    EXPECT_EQ(audioTimes[1], audioTimes[0]);
}

// A DV muxer fed with the video and the sound of one splitter delivering on
// its input's thread: the muxer holds each frame until the next, and the last
// until its sound has ended, which the same thread must still bring. The
// run ends, with what the queued outputs give.
TEST(DvSplitter, FeedsADvMuxerFromOneThreadWithoutAHang)
{
    HangGuard guard(30s);
    DvFrame frame(DvStandard::Pal);
    for (int seq = 0; seq < 12; ++seq)
        frame.setAauxPack(seq, seq % 2 == 0 ? 3 : 0, aauxSourcePack(0xd8, 0x00, 0xe0, 0xc0));
    put16(frame, 3, 1, 0x0321);
    const std::vector<QByteArray> frames(8, frame.toByteArray());
    std::vector<QByteArray> muxed[2];
    for (const bool onInputThread : {false, true}) {
        SCOPED_TRACE(onInputThread ? "on the input's thread" : "queued");
        SplitRun run(interleavedType(kPal48k16, true), frames, 400000, onInputThread);
        // The muxer and its sink are added here and every connection is made by hand, since
        // SplitRun::connect would give each output its own sink.
        auto muxer = std::make_shared<DvMuxerFilter>();
        auto sink = std::make_shared<RecordingSink>();
        run.graph.AddFilter(muxer, "DV Muxer");
        run.graph.AddFilter(sink, "sink");
        ASSERT_TRUE(run.graph.ConnectDirect(run.source->outputAt(0), *run.splitter->inputPin()));
        ASSERT_EQ(run.splitter->outputCount(), 2u);
        ASSERT_TRUE(run.graph.ConnectDirect(run.splitter->outputAt(0), muxer->videoInput()));
        auto pins = muxer->pins();
        // The muxer's free audio input sits just before its output.
        auto *audioInput = dynamic_cast<InputPin *>(pins[pins.size() - 2]);
        ASSERT_NE(audioInput, nullptr);
        ASSERT_TRUE(run.graph.ConnectDirect(run.splitter->outputAt(1), *audioInput));
        ASSERT_TRUE(run.graph.ConnectDirect(muxer->output(), sink->input()));
        ASSERT_TRUE(run.run());
        muxed[onInputThread] = sink->samples();
    }
    // The input-thread run must give all eight frames, the same as the queued run.
    EXPECT_EQ(muxed[1].size(), frames.size());
    EXPECT_EQ(muxed[1], muxed[0]);
}

// On the input's thread, a seek flushes the outputs and the splitter's sound
// buffers; after it both outputs go on from the new position.
TEST(DvSplitter, GoesOnAfterASeekOnItsInputsThread)
{
    HangGuard guard(20s);
    DvFrame frame(DvStandard::Pal);
    // Frames without audio packs; the audio output still gets one silent sample per frame, which
    // the counts below rely on.
    const std::vector<QByteArray> frames(12, frame.toByteArray());
    SplitRun run(interleavedType(kPal48k16, true), frames, 400000, true);
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.graph.Run());
    ASSERT_TRUE(run.sinks[0]->waitForRendered(12, 5s));
    ASSERT_TRUE(run.sinks[1]->waitForRendered(12, 5s));
    // A seek to frame 4 plays frames 4 to 11 again, so each sink reaches 12 + 8 = 20 samples.
    ASSERT_TRUE(run.source->setPositions(4 * 400000, std::nullopt));
    EXPECT_TRUE(run.sinks[0]->waitForRendered(20, 5s));
    EXPECT_TRUE(run.sinks[1]->waitForRendered(20, 5s));
    run.graph.Stop();
    EXPECT_EQ(run.log.count(GraphEventCode::ErrorAbort), 0);
    // Exactly 20: no sound buffered before the seek comes out after it.
    EXPECT_EQ(run.sinks[1]->samples().size(), 20u);
}

// Each output has its own thread: a renderer holding the first video frame
// while paused does not keep the audio renderer from cueing, and a stop
// while both hold a sample ends without a hang.
TEST(DvSplitter, CuesVideoAndAudioRenderersTogether)
{
    HangGuard guard(20s);
    DvFrame frame(DvStandard::Pal);
    const std::vector<QByteArray> frames(12, frame.toByteArray());
    SplitRun run(interleavedType(kPal48k16, true), frames);
    ASSERT_TRUE(run.connect());
    // Queued delivery: the pause completes only once both renderers hold a sample.
    ASSERT_TRUE(run.graph.Pause());
    const auto state = run.graph.GetState(5s);
    EXPECT_EQ(state.state, FilterState::Paused);
    EXPECT_TRUE(state.complete);
    run.graph.Stop();
    EXPECT_EQ(run.log.count(GraphEventCode::ErrorAbort), 0);
    // Stopped, then run again from the kept position: everything arrives.
    ASSERT_TRUE(run.run());
    EXPECT_GE(run.sinks[0]->samples().size(), frames.size());
}

TEST(DvSplitter, IsFoundByRenderForInterleavedDv)
{
    HangGuard guard(20s);
    // The registry holds only the splitter factory and a null renderer, so Render must insert the
    // splitter to get from interleaved DV to renderers.
    auto registry = std::make_shared<FilterRegistry>();
    registry->add(dvSplitterFactory());
    registry->add(
        {"Null Renderer", merit::Unlikely, [] { return std::make_shared<NullRenderer>(); }});
    auto executor = std::make_shared<QueueEventExecutor>();
    FilterGraph graph(executor);
    graph.setRegistry(registry);
    auto source = std::make_shared<BufferSource>(
        BufferSource::Stream{interleavedType(kPal48k16, true), {}, 400000});
    graph.AddFilter(source, "source");
    // The splitter is found under its factory's name, and both of its outputs must end up
    // connected.
    ASSERT_TRUE(graph.Render(source->outputAt(0)));
    auto *splitter = dynamic_cast<DvSplitterFilter *>(graph.FindFilterByName("DV Splitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_TRUE(splitter->inputPin()->isConnected());
    EXPECT_TRUE(splitter->outputAt(0).isConnected());
    EXPECT_TRUE(splitter->outputAt(1).isConnected());
}

} // namespace
