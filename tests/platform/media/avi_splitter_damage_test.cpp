// The AVI splitter against damaged chunks of real DV files: a chunk whose
// header gives a wrong size or a damaged id costs that frame only, whether
// the file's index or a scan leads to the next ones, and a file whose every
// frame is damaged is refused. Also what the splitter reads: one read per
// chunk (one for chunks of a stream side by side), and nothing of a stream
// whose samples are dropped unread.
#include "formats/riff.h"
#include "platform/media/filters/null_renderer.h"
#include "support/avi_files.h"
#include "support/lebytes.h"
#include "support/media_hang_guard.h"
#include "support/tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

using namespace vidora::media;
using namespace vidora::test;
using namespace std::chrono_literals;

constexpr int kFrames = 8;

// A file source whose reads are counted.
class CountingSource final : public Filter, public IAsyncReader
{
public:
    explicit CountingSource(std::shared_ptr<FileSourceFilter> file)
        : Filter("Counting Source"), m_file(std::move(file)), m_output(*this, "Output")
    {}
    std::vector<Pin *> pins() override { return {&m_output}; }
    OutputPin &output() { return m_output; }
    std::vector<MediaType> proposeTypes(const Pin &) override
    {
        return {MediaType(MajorType::Stream, subtype::Avi)};
    }
    bool checkPinType(const Pin &, const MediaType &) override { return true; }
    void *pinInterface(const Pin &, const std::type_info &type) override
    {
        return type == typeid(IAsyncReader) ? static_cast<IAsyncReader *>(this) : nullptr;
    }
    std::int64_t Length() const override { return reader().Length(); }
    bool SyncRead(std::int64_t position, std::size_t size, void *buffer) override
    {
        ++reads;
        bytes += static_cast<std::int64_t>(size);
        return reader().SyncRead(position, size, buffer);
    }
    std::atomic<std::int64_t> reads{0};
    std::atomic<std::int64_t> bytes{0};

private:
    IAsyncReader &reader() const { return *m_file->output().queryInterface<IAsyncReader>(); }
    std::shared_ptr<FileSourceFilter> m_file;
    OutputPin m_output;
};

// What a run of a file through an AVI splitter gave.
struct Played
{
    bool connected = false;
    std::string error;
    bool complete = false;
    std::int64_t damaged = 0;
    std::int64_t readsAtStart = 0, bytesAtStart = 0; // once the file was opened
    std::int64_t reads = 0, bytes = 0;               // during the run
    // Each delivered sample of every stream: its media start and its bytes.
    std::map<std::size_t, std::vector<std::pair<std::int64_t, QByteArray>>> samples;
};

// Plays the file with every stream to a recording sink, or those in
// `discarded` to a null renderer.
Played play(const QString &path, const std::vector<std::size_t> &discarded = {})
{
    Played played;
    auto executor = std::make_shared<QueueEventExecutor>();
    FilterGraph graph(executor);
    EventLog log(graph, executor);
    auto file = std::make_shared<FileSourceFilter>();
    if (!file->Load(path, nullptr))
        return played;
    auto source = std::make_shared<CountingSource>(file);
    auto splitter = std::make_shared<AviSplitterFilter>();
    graph.AddFilter(source, "source");
    graph.AddFilter(splitter, "avisplitter");
    played.connected = graph.ConnectDirect(source->output(), splitter->input());
    played.error = splitter->lastError();
    if (!played.connected)
        return played;
    std::mutex mutex;
    for (std::size_t i = 0; i < splitter->outputCount(); ++i) {
        std::shared_ptr<Filter> sink;
        if (std::find(discarded.begin(), discarded.end(), i) != discarded.end()) {
            sink = std::make_shared<NullRenderer>();
        } else {
            auto recording = std::make_shared<RecordingSink>();
            recording->onRender = [&, i](const MediaSample &s) {
                std::lock_guard lock(mutex);
                played.samples[i].emplace_back(s.mediaTime ? s.mediaTime->start : -1,
                                               QByteArray(reinterpret_cast<const char *>(s.data()),
                                                          qsizetype(s.actualLength())));
                return Flow::Ok;
            };
            sink = recording;
        }
        graph.AddFilter(sink, "sink");
        EXPECT_TRUE(graph.ConnectDirect(splitter->outputAt(i),
                                        static_cast<InputPin &>(*sink->pins().front())));
    }
    played.readsAtStart = source->reads.load();
    played.bytesAtStart = source->bytes.load();
    EXPECT_TRUE(graph.Run());
    played.complete = log.waitFor(GraphEventCode::Complete, 20s);
    graph.Stop();
    played.reads = source->reads.load() - played.readsAtStart;
    played.bytes = source->bytes.load() - played.bytesAtStart;
    played.damaged = splitter->DamagedFrames();
    return played;
}

// The header of the first video chunk of a whole PAL frame.
qint64 firstFrameHeader(const QByteArray &avi)
{
    return avi.indexOf(QByteArray("00dc") + vidora::bytesLE32(quint32(kPalFrame)));
}

// The file without its indexes: "idx1" and "indx" become "JUNK", which every
// reader passes over.
QByteArray withoutIndexes(QByteArray avi)
{
    for (const char *id : {"idx1", "indx"})
        for (qsizetype at = avi.indexOf(id); at >= 0; at = avi.indexOf(id, at + 4))
            avi.replace(at, 4, "JUNK");
    return avi;
}

class AviSplitterDamage : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        raw = makeRawDv(dir.path(), kFrames);
        ASSERT_EQ(raw.size(), kFrames * kPalFrame);
        ASSERT_TRUE(makeType2Avi(dir.filePath("raw.dv"), dir.filePath("t2.avi")));
        type2 = readFileBytes(dir.filePath("t2.avi"));
        type1 = dvType1Avi(raw);
    }
    QString write(const QByteArray &bytes)
    {
        writeFileBytes(dir.filePath("f.avi"), bytes);
        return dir.filePath("f.avi");
    }
    QByteArray frame(int i) const { return raw.mid(qsizetype(i) * kPalFrame, kPalFrame); }

    QTemporaryDir dir;
    QByteArray raw, type1, type2;
};

TEST_F(AviSplitterDamage, ADamagedFirstChunkCostsThatFrameOnly)
{
    HangGuard guard(120s);
    struct Damage
    {
        const char *what;
        qint64 field; // from the chunk header: 0 id, 4 size
        QByteArray value;
        // Whether the frames keep their numbers: a chunk whose id is lost
        // cannot be numbered without an index.
        bool numberedWithoutIndex;
    };
    const Damage damages[] = {
        {"a size of 8", 4, vidora::bytesLE32(8), true},
        {"a size of 200000", 4, vidora::bytesLE32(200000), true},
        {"a damaged id", 0, QByteArray("\x93\xff\x01\x7f", 4), false},
    };
    for (const bool interleaved : {true, false})
        for (const bool indexed : {true, false})
            for (const Damage &d : damages) {
                SCOPED_TRACE(testing::Message()
                             << (interleaved ? "type 1" : "type 2") << ", "
                             << (indexed ? "indexed" : "no index") << ", " << d.what);
                QByteArray bytes = interleaved ? type1 : type2;
                if (!indexed)
                    bytes = withoutIndexes(bytes);
                const qint64 header = firstFrameHeader(bytes);
                ASSERT_GT(header, 0);
                bytes.replace(header + d.field, 4, d.value);
                const Played played = play(write(bytes));
                ASSERT_TRUE(played.connected) << played.error;
                EXPECT_TRUE(played.complete);
                ASSERT_EQ(played.samples.count(0), 1u);
                const auto &video = played.samples.at(0);
                ASSERT_EQ(video.size(), std::size_t(kFrames - 1));
                for (int i = 1; i < kFrames; ++i) {
                    EXPECT_TRUE(video[std::size_t(i - 1)].second == frame(i)) << "frame " << i;
                    if (indexed || d.numberedWithoutIndex) {
                        EXPECT_EQ(video[std::size_t(i - 1)].first, i);
                    }
                }
                EXPECT_EQ(played.damaged, 1);
                if (!interleaved) {
                    ASSERT_EQ(played.samples.count(1), 1u) << "the sound";
                    EXPECT_EQ(played.samples.at(1).size(), std::size_t(kFrames));
                }
            }
}

TEST_F(AviSplitterDamage, AFileWithoutAUsableFrameIsRefused)
{
    HangGuard guard(60s);
    for (const bool interleaved : {true, false}) {
        SCOPED_TRACE(interleaved ? "type 1" : "type 2");
        QByteArray bytes = interleaved ? type1 : type2;
        // Every frame's chunk says 8 bytes.
        for (qint64 at = firstFrameHeader(bytes); at >= 0; at = firstFrameHeader(bytes))
            bytes.replace(at + 4, 4, vidora::bytesLE32(8));
        const Played played = play(write(bytes));
        EXPECT_FALSE(played.connected);
        EXPECT_NE(played.error.find("none of the"), std::string::npos) << played.error;
    }
}

TEST_F(AviSplitterDamage, EachChunkIsReadWithItsHeaderInOneRead)
{
    HangGuard guard(60s);
    for (const bool interleaved : {true, false}) {
        SCOPED_TRACE(interleaved ? "type 1" : "type 2");
        const Played played = play(write(interleaved ? type1 : type2));
        ASSERT_TRUE(played.connected) << played.error;
        EXPECT_TRUE(played.complete);
        std::size_t chunks = 0;
        for (const auto &[stream, samples] : played.samples)
            chunks += samples.size();
        EXPECT_GE(chunks, std::size_t(interleaved ? kFrames : kFrames + 1));
        EXPECT_EQ(played.reads, std::int64_t(chunks));
        EXPECT_EQ(played.samples.at(0).front().second, frame(0));
    }
}

// Sound chunks side by side in the file (a file of sound only here) are read
// together and handed out chunk by chunk, each sample as its chunk holds it.
TEST_F(AviSplitterDamage, SoundChunksSideBySideAreReadTogether)
{
    HangGuard guard(60s);
    // Chunks of 10 ms: 32 of them.
    ASSERT_TRUE(ffmpegMake({"-i", dir.filePath("raw.dv"), "-vn", "-c:a", "pcm_s16le", "-af",
                            "asetnsamples=n=480", dir.filePath("sound.avi")}));
    const Played played = play(dir.filePath("sound.avi"));
    ASSERT_TRUE(played.connected) << played.error;
    EXPECT_TRUE(played.complete);
    ASSERT_EQ(played.samples.count(0), 1u);
    const auto &sound = played.samples.at(0);
    ASSERT_EQ(sound.size(), 32u);
    QByteArray joined;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        EXPECT_EQ(sound[i].second.size(), 1920) << "chunk " << i;
        EXPECT_EQ(sound[i].first, std::int64_t(i) * 480) << "chunk " << i;
        joined += sound[i].second;
    }
    const ToolResult pcm =
        runTool("ffmpeg", {"-v", "error", "-i", dir.filePath("sound.avi"), "-f", "s16le", "-"});
    EXPECT_TRUE(joined == pcm.out);
    EXPECT_LE(played.reads, 2);
}

TEST_F(AviSplitterDamage, AStreamWhoseSamplesAreDroppedUnreadIsNotRead)
{
    HangGuard guard(60s);
    // The sound of a type-2 file with its video to a null renderer: the
    // video chunks are not read.
    const Played played = play(write(type2), {0});
    ASSERT_TRUE(played.connected) << played.error;
    EXPECT_TRUE(played.complete);
    ASSERT_EQ(played.samples.count(1), 1u);
    std::int64_t sound = 0;
    for (const auto &[start, bytes] : played.samples.at(1))
        sound += bytes.size();
    EXPECT_GT(sound, 0);
    // The sound chunks with their headers.
    EXPECT_LE(played.bytes, sound + 8 * std::int64_t(played.samples.at(1).size()));
    EXPECT_LT(played.bytes, std::int64_t(kFrames) * kPalFrame / 10);
}

// Numbers of the headers at the ends of their range, or past what they can
// be: each is refused with a reason or read without harm (the sanitizers
// watch), never taken on trust.
TEST_F(AviSplitterDamage, HostileHeaderNumbersAreRefusedOrReadSafely)
{
    HangGuard guard(120s);
    const qint64 videoStrh = type2.indexOf("strh") + 8;
    const qint64 audioStrh = type2.indexOf("strh", videoStrh) + 8;
    const qint64 videoStrf = type2.indexOf("strf", videoStrh) + 8;
    const qint64 audioStrf = type2.indexOf("strf", audioStrh) + 8;
    const qint64 idx1 = type2.indexOf("idx1") + 8;
    // The same file as the AVI mux writes it, with OpenDML indexes.
    {
        Rewrap rewrap(dir.filePath("t2.avi"), dir.filePath("odml.avi"), 400 * 1024);
        ASSERT_TRUE(rewrap.ok);
        ASSERT_TRUE(rewrap.run());
    }
    const QByteArray odml = readFileBytes(dir.filePath("odml.avi"));
    const qint64 indx = odml.indexOf("indx") + 8;
    ASSERT_GT(videoStrh, 8);
    ASSERT_GT(audioStrh, videoStrh);
    ASSERT_GT(videoStrf, videoStrh);
    ASSERT_GT(audioStrf, audioStrh);
    ASSERT_GT(idx1, 8);
    ASSERT_GT(indx, 8);
    enum Outcome {
        Refused,
        Read,
        ReadOpenDml
    };
    struct Case
    {
        const char *what;
        qint64 at;
        quint64 value;
        int width; // bytes
        Outcome outcome;
    };
    constexpr quint64 k32 = 0xFFFFFFFFu;
    const Case cases[] = {
        {"video scale 0", videoStrh + 20, 0, 4, Refused},
        {"video rate 0", videoStrh + 24, 0, 4, Refused},
        {"video rate 2^32-1 (per unit of scale)", videoStrh + 24, k32, 4, Refused},
        {"video scale 2^32-1 (a frame a century)", videoStrh + 20, k32, 4, Refused},
        {"video length 2^32-1", videoStrh + 32, k32, 4, Read},
        {"audio scale 0", audioStrh + 20, 0, 4, Read},
        {"audio rate 0", audioStrh + 24, 0, 4, Read},
        {"picture width -2^31", videoStrf + 4, 0x80000000u, 4, Read},
        {"picture height -2^31", videoStrf + 8, 0x80000000u, 4, Read},
        {"picture height 2^31-1", videoStrf + 8, 0x7FFFFFFFu, 4, Read},
        {"picture size 2^32-1", videoStrf + 20, k32, 4, Read},
        {"video format size 2^32-1", videoStrf - 4, k32, 4, Refused},
        {"audio channels 0", audioStrf + 2, 0, 2, Refused},
        {"audio channels 65535", audioStrf + 2, 0xFFFF, 2, Refused},
        {"audio rate 0 Hz", audioStrf + 4, 0, 4, Refused},
        {"audio rate 2^32-1 Hz", audioStrf + 4, k32, 4, Refused},
        {"audio bytes per second 0", audioStrf + 8, 0, 4, Refused},
        {"audio bytes per second 1", audioStrf + 8, 1, 4, Read},
        {"audio bytes per second 2^32-1", audioStrf + 8, k32, 4, Read},
        {"PCM block of 0 bytes", audioStrf + 12, 0, 2, Refused},
        {"PCM block of 1 byte for two channels", audioStrf + 12, 1, 2, Refused},
        {"PCM of 0 bits", audioStrf + 14, 0, 2, Refused},
        {"PCM of 65535 bits", audioStrf + 14, 0xFFFF, 2, Refused},
        {"first idx1 offset 2^32-1", idx1 + 8, k32, 4, Read},
        {"first idx1 size 2^32-1", idx1 + 12, k32, 4, Read},
        {"idx1 size 2^32-1", idx1 - 4, k32, 4, Read},
        {"super index entries 2^32-1", indx + 4, k32, 4, ReadOpenDml},
        {"super index entry offset 2^63", indx + 24, 0x8000000000000000u, 8, ReadOpenDml},
        {"super index entry offset 2^64-1", indx + 24, ~quint64{0}, 8, ReadOpenDml},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.outcome == ReadOpenDml ? odml : type2;
        putLe(bytes, c.at, c.value, c.width);
        const Played played = play(write(bytes));
        if (c.outcome == Refused) {
            EXPECT_FALSE(played.connected);
            EXPECT_FALSE(played.error.empty());
            continue;
        }
        ASSERT_TRUE(played.connected) << played.error;
        EXPECT_TRUE(played.complete);
        ASSERT_EQ(played.samples.count(0), 1u);
        EXPECT_EQ(played.samples.at(0).size(), std::size_t(kFrames));
    }
}

} // namespace
