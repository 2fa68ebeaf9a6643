/*
 * Tests for the media filters, on a filter graph driven by a queue event executor. The tee must
 * gain a free output with each connection and give each branch its own copy of a sample. The null
 * renderer must accept any stream. The file source must type the file it loads and read only
 * inside it. The file writer writes a temporary file beside the target, and that file replaces the
 * target only when a completed run is stopped. It also accepts positional IStream writes from stop
 * hooks and reports end-of-run failures with the system's reason. WriterGraph builds the source,
 * counter and writer chain that most writer tests share.
 */
#include "platform/media/filters/file_source.h"
#include "platform/media/filters/file_writer.h"
#include "platform/media/filters/infinite_tee.h"
#include "platform/media/filters/null_renderer.h"
#include "support/media_filters.h"
#include "support/media_hang_guard.h"
#include "support/tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace vidora::media;
using namespace vidora::test;
using namespace std::chrono_literals;

TEST(InfiniteTee, AddsAFreeOutputAfterEachConnectionAndCopiesBeforeAChange)
{
    HangGuard guard(10s);
    auto executor = std::make_shared<QueueEventExecutor>();
    FilterGraph graph(executor);
    EventLog log(graph, executor);
    auto source = std::make_shared<MemorySource>(MemorySource::Options{.frameCount = 5});
    auto tee = std::make_shared<InfiniteTeeFilter>();
    auto changer = std::make_shared<CountingTransform>(true, "changer");
    // The changer writes 7 into byte 4 of what it passes on. The changed sink must see 7 while the
    // untouched branch still sees 0, so the tee cannot hand both branches the same buffer.
    changer->writeByte = 7;
    auto changed = std::make_shared<RecordingSink>();
    auto untouched = std::make_shared<RecordingSink>();
    // Each filter is added under a name. The names matter only where a test looks a filter up by
    // name.
    for (auto [f, n] : {std::pair<std::shared_ptr<Filter>, const char *>{source, "source"},
                        {tee, "tee"},
                        {changer, "changer"},
                        {changed, "changed"},
                        {untouched, "untouched"}})
        graph.AddFilter(f, n);

    // The pin list shows the rule: one input plus exactly one unconnected output. Connecting
    // Output1 adds Output2, and connecting Output2 adds Output3.
    EXPECT_EQ(pinNames(*tee), (std::vector<std::string>{"Input", "Output1"}));
    ASSERT_TRUE(graph.Connect(source->outputAt(0), *tee->pin(0)));
    ASSERT_TRUE(graph.Connect(*tee->pin(1), changer->input()));
    EXPECT_EQ(pinNames(*tee), (std::vector<std::string>{"Input", "Output1", "Output2"}));
    ASSERT_TRUE(graph.Connect(*tee->pin(2), untouched->input()));
    EXPECT_EQ(pinNames(*tee), (std::vector<std::string>{"Input", "Output1", "Output2", "Output3"}));
    ASSERT_TRUE(graph.Connect(changer->output(), changed->input()));
    // Outputs carry the input's type only.
    EXPECT_EQ(tee->pin(3)->mediaTypes(), std::vector<MediaType>{testVideoType()});

    std::vector<int> seenByUntouched;
    untouched->onRender = [&](const MediaSample &s) {
        // Byte 4 is recorded for every rendered sample, in arrival order. With five frames, each
        // sink must record five values.
        seenByUntouched.push_back(s.data()[4]);
        return Flow::Ok;
    };
    std::vector<int> seenByChanged;
    changed->onRender = [&](const MediaSample &s) {
        seenByChanged.push_back(s.data()[4]);
        return Flow::Ok;
    };
    ASSERT_TRUE(graph.Run());
    // The run must post Complete within 2 s before the graph is stopped. Both sinks must then have
    // rendered frames 0 to 4 in order.
    ASSERT_TRUE(log.waitFor(GraphEventCode::Complete, 2s));
    graph.Stop();
    EXPECT_EQ(changed->renderedFrames(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(untouched->renderedFrames(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seenByChanged, (std::vector<int>{7, 7, 7, 7, 7}));
    EXPECT_EQ(seenByUntouched, (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(NullRenderer, TakesAnyStreamAndCompletes)
{
    HangGuard guard(10s);
    // Three types are tried: video, audio, and a bare Stream major type with no subtype.
    for (const auto &type : {testVideoType(), testAudioType(), MediaType(MajorType::Stream)}) {
        FilterHarness h(std::make_shared<CountingTransform>(),
                        {.streams = {type}, .frameCount = 3});
        auto null = std::make_shared<NullRenderer>();
        h.graph().AddFilter(null, "null");
        // The harness's own sink is detached first so that the counter's output pin is free. Pin 1
        // of the filter named "under test" is then connected to the null renderer instead.
        ASSERT_TRUE(h.graph().Disconnect(h.sink().input()));
        auto *counterOut = h.graph().FindFilterByName("under test")->pin(1);
        ASSERT_TRUE(h.graph().Connect(*counterOut, null->input()));
        EXPECT_TRUE(h.run());
    }
}

class FileFilters : public ::testing::Test
{
protected:
    // A new QTemporaryDir is created for each test, so every test starts in an empty folder.
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        // Hidden files are listed too, so a leftover temporary file shows up whatever its name.
        // Folders and the dot entries are excluded, and the list is sorted by name.
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir dir;
};

TEST_F(FileFilters, FileSourceLoadsAndReadsWithinTheFile)
{
    writeFileBytes(path("a.avi"), QByteArray("RIFF\x04\0\0\0AVI LIST", 16));
    writeFileBytes(path("b.bin"), QByteArray("0123456789"));
    FileSourceFilter source;
    // A missing file and a folder both fail to load. A failed load leaves the output with no media
    // types.
    EXPECT_FALSE(source.Load(path("missing.avi"), nullptr));
    EXPECT_FALSE(source.Load(dir.path(), nullptr)); // a folder
    EXPECT_TRUE(source.output().mediaTypes().empty());

    ASSERT_TRUE(source.Load(path("a.avi"), nullptr));
    EXPECT_EQ(source.GetCurFile(), path("a.avi"));
    EXPECT_EQ(source.output().mediaTypes(),
              std::vector<MediaType>{MediaType(MajorType::Stream, subtype::Avi)});
    // Loading a second file replaces the first one's type: b.bin, unlike a.avi, gets a plain
    // Stream type with no subtype.
    ASSERT_TRUE(source.Load(path("b.bin"), nullptr));
    EXPECT_EQ(source.output().mediaTypes(), std::vector<MediaType>{MediaType(MajorType::Stream)});

    // The reader works on the most recently loaded file, b.bin, which is 10 bytes long. Reading 4
    // bytes at 6 gives bytes 6 to 9. Reading 4 at 7 would need byte 10 and fails, as does a
    // negative offset.
    auto *reader = source.output().queryInterface<IAsyncReader>();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Length(), 10);
    char buffer[4] = {};
    ASSERT_TRUE(reader->SyncRead(6, 4, buffer));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_FALSE(reader->SyncRead(7, 4, buffer)); // past the end
    EXPECT_FALSE(reader->SyncRead(-1, 1, buffer));
    EXPECT_EQ(source.queryInterface<IFileSourceFilter>(), &source);
}

// source -> counter -> file writer; frames of 8 bytes (or `frameSize`) whose
// times are their byte offsets, so the file is the frames one after the
// other. The counter's stop hook may append a trailer through the writer's
// IStream, as a multiplexer writes its index at the end of the file when the
// graph stops.
struct WriterGraph
{
    // ok is the conjunction of the connections, the file name and the overwrite mode. The &&
    // operator skips the later steps after the first one that fails, so tests assert ok before
    // running.
    explicit WriterGraph(const QString &target, int frames = 4, int frameSize = 8)
        : executor(std::make_shared<QueueEventExecutor>()), graph(executor), log(graph, executor),
          source(std::make_shared<MemorySource>(
              MemorySource::Options{.frameCount = frames,
                                    .frameSize = std::size_t(frameSize),
                                    .frameDuration = frameSize})),
          counter(std::make_shared<CountingTransform>()),
          writer(std::make_shared<FileWriterFilter>())
    {
        graph.AddFilter(source, "source");
        graph.AddFilter(counter, "counter");
        graph.AddFilter(writer, "destination");
        ok = graph.Connect(source->outputAt(0), counter->input()) &&
             graph.Connect(counter->output(), writer->input()) &&
             writer->SetFileName(target, nullptr) && writer->SetMode(AM_FILE_OVERWRITE);
    }
    // Run is followed by a wait of up to 2 s for the Complete event. Stop is called whether or not
    // that event came, and the result reports only whether it came.
    bool runToCompletion()
    {
        if (!graph.Run())
            return false;
        const bool complete = log.waitFor(GraphEventCode::Complete, 2s);
        graph.Stop();
        return complete;
    }
    // Runs until the graph completes or fails, then stops; the outcome is
    // the graph's.
    bool runUntilDone()
    {
        if (!graph.Run())
            return false;
        // The graph is polled every 5 ms, at most 1000 times (about 5 s). The loop ends early on
        // completion or error, since an error never brings completion.
        for (int waited = 0; waited < 5000 && !graph.hasCompleted() && !graph.hadError();
             waited += 5)
            std::this_thread::sleep_for(5ms);
        const bool complete = graph.hasCompleted();
        graph.Stop();
        log.codes();
        return complete;
    }
    // The writer's IStream is fetched once, when the hook is set, and the hook captures it by
    // value. At stop the hook writes `bytes` copies of 't' at `at`, and does not write if the seek
    // fails. The Write result is ignored, so a failure can only show up as the graph's error.
    void appendAtStop(std::int64_t at, int bytes)
    {
        auto *stream = writer->input().queryInterface<IStream>();
        counter->onStop = [stream, at, bytes] {
            const QByteArray trailer(bytes, 't');
            if (stream->Seek(at))
                stream->Write(trailer.constData(), std::size_t(trailer.size()));
        };
    }
    std::shared_ptr<QueueEventExecutor> executor;
    FilterGraph graph;
    EventLog log;
    std::shared_ptr<MemorySource> source;
    std::shared_ptr<CountingTransform> counter;
    std::shared_ptr<FileWriterFilter> writer;
    bool ok = false;
};

// The expected file for `count` frames of 8 bytes. Each frame is zero except its first byte, which
// holds the frame's index. For example, frames(2) is 16 bytes, with 0 at byte 0 and 1 at byte 8.
QByteArray frames(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        QByteArray frame(8, '\0');
        frame[0] = static_cast<char>(i);
        bytes += frame;
    }
    return bytes;
}

TEST_F(FileFilters, FileWriterReplacesTheTargetOnlyWhenTheGraphCompletes)
{
    HangGuard guard(10s);
    const QString target = path("out.avi");
    writeFileBytes(target, "previous output");
    {
        // The inner scope destroys the graph and writer before the target is read.
        WriterGraph w(target);
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.runToCompletion());
    }
    // The completed and stopped run replaced "previous output" with the 32 frame bytes.
    EXPECT_EQ(readFileBytes(target), frames(4));
    EXPECT_EQ(entries(), QStringList{"out.avi"}); // no temporary file left

    // A stop before completion (abort) and a failing filter (error) keep
    // the previous file and leave nothing else.
    for (bool failing : {false, true}) {
        // With 1000 frames the run is still going when it is paused or fails.
        WriterGraph w(target, 1000);
        ASSERT_TRUE(w.ok);
        w.source->setPositions(0, std::nullopt);
        if (failing) {
            // The counter fails at its third frame (index 2), and the graph reports ErrorAbort.
            w.counter->failAtFrame = 2;
            ASSERT_TRUE(w.graph.Run());
            ASSERT_TRUE(w.log.waitFor(GraphEventCode::ErrorAbort, 2s));
        } else {
            // Once the pause has completed, the writer has its file open. The folder then holds
            // the target and the temporary file.
            ASSERT_TRUE(w.graph.Pause());
            ASSERT_TRUE(w.graph.GetState(2s).complete);
            EXPECT_EQ(entries().size(), 2) << "the temporary file is beside the target";
        }
        w.graph.Stop();
        // Neither an abort nor an error may touch the target: it keeps the four frames from the
        // first, completed run.
        EXPECT_EQ(readFileBytes(target), frames(4));
        EXPECT_EQ(entries(), QStringList{"out.avi"});
    }
}

TEST_F(FileFilters, FileWriterWithoutOverwriteLeavesAnExistingFile)
{
    HangGuard guard(10s);
    const QString target = path("kept.avi");
    writeFileBytes(target, "keep me");
    WriterGraph w(target);
    // Mode 0 is accepted and mode 2 is refused. With mode 0 the existing target makes Run fail
    // with a message containing "exists", and neither the file nor the folder changes.
    ASSERT_TRUE(w.writer->SetMode(0));
    EXPECT_FALSE(w.writer->SetMode(2));
    EXPECT_FALSE(w.graph.Run());
    EXPECT_NE(w.graph.lastError().find("exists"), std::string::npos);
    EXPECT_EQ(readFileBytes(target), "keep me");
    EXPECT_EQ(entries(), QStringList{"kept.avi"});
}

TEST_F(FileFilters, FileWriterRefusesToWriteOverTheGraphsSource)
{
    const QString input = path("in.avi");
    writeFileBytes(input, "RIFF source bytes");
    auto executor = std::make_shared<QueueEventExecutor>();
    FilterGraph graph(executor);
    auto source = std::make_shared<FileSourceFilter>();
    auto writer = std::make_shared<FileWriterFilter>();
    graph.AddFilter(source, "source");
    graph.AddFilter(writer, "destination");
    // Naming the input as the output is allowed while the source has loaded nothing. Once the
    // source has loaded that path, the same name is refused.
    ASSERT_TRUE(writer->SetFileName(input, nullptr)); // nothing read yet
    ASSERT_TRUE(source->Load(input, nullptr));
    EXPECT_FALSE(writer->SetFileName(input, nullptr));
    // The same file spelled with "/./" is also refused, so the comparison is not made on the text
    // as given.
    EXPECT_FALSE(writer->SetFileName(dir.path() + "/./in.avi", nullptr));
    ASSERT_TRUE(graph.Connect(source->output(), writer->input()));
    // Named before the source was loaded: refused when the run starts.
    EXPECT_FALSE(graph.Pause());
    // The check is repeated when the run starts, which catches the name accepted before the load.
    // The source file is left unchanged.
    EXPECT_NE(graph.lastError().find("being read"), std::string::npos) << graph.lastError();
    EXPECT_EQ(readFileBytes(input), "RIFF source bytes");
}

TEST_F(FileFilters, FileWriterTakesPositionalWritesFromStopHooksAndClosesLast)
{
    HangGuard guard(10s);
    const QString target = path("header.wav");
    WriterGraph w(target);
    ASSERT_TRUE(w.ok);
    auto *stream = w.writer->input().queryInterface<IStream>();
    ASSERT_NE(stream, nullptr);
    // Stream calls fail outside a run because no file is open yet.
    EXPECT_FALSE(stream->Seek(0)); // nothing open while stopped
    bool written = false;
    char back[6] = {};
    std::int64_t readAtEnd = -2;
    // The hook runs while the graph stops. At that point the four 8-byte frames make a 32-byte
    // file. Writing "HDR" at 2 leaves the position at 5, and the read from 5 returns all 6 bytes.
    // A read of 6 at 28 returns only 4. A read of 6 at 0 gives "\0\0HDR\0", since frame 0 is all
    // zero.
    w.counter->onStop = [&] {
        written = stream->Seek(2) && stream->Write("HDR", 3);
        // The position advanced past what was written; 32 bytes in all.
        readAtEnd = stream->Read(back, 6);
        written = written && stream->Seek(28) && stream->Read(back, 6) == 4 && stream->Seek(0) &&
                  stream->Read(back, 6) == 6;
    };
    // The writer closes the file only after the stop hooks have run, so the header is in the final
    // file: frames(4) with bytes 2 to 4 replaced.
    ASSERT_TRUE(w.runToCompletion());
    EXPECT_TRUE(written);
    EXPECT_EQ(readAtEnd, 6);
    EXPECT_EQ(std::string(back, 6), std::string("\0\0HDR\0", 6));
    QByteArray expected = frames(4);
    expected.replace(2, 3, "HDR");
    EXPECT_EQ(readFileBytes(target), expected);
}

// The file writer at the end of a run: the final writes, the flush and the
// rename fail as a full or failing disk makes them fail; the run reports it
// with the system's reason and the previous output stays. An abort discards
// even a completed run; the output's name and permissions.
constexpr int kFrameSize = 1024;

// One failure of the writer's.
FileWriterFaults RenameFails(int error)
{
    // Each helper sets a single field, so each case injects exactly one fault and every other
    // field keeps its default.
    FileWriterFaults f;
    f.renameError = error;
    return f;
}
FileWriterFaults SyncFails(int error)
{
    FileWriterFaults f;
    f.syncError = error;
    return f;
}
// A space limit in bytes. The cases expect a write that would go past it to fail with ENOSPC.
FileWriterFaults FullAt(std::int64_t bytes)
{
    FileWriterFaults f;
    f.spaceLimit = bytes;
    return f;
}

TEST_F(FileFilters, FileWriterAFailureAtTheEndIsTheRunsErrorWithTheReasonAndKeepsThePreviousFile)
{
    HangGuard guard(20s);
    constexpr int kFrames = 8;
    // 8 frames of 1024 bytes give 8192 bytes of sample data.
    constexpr std::int64_t kData = std::int64_t(kFrames) * kFrameSize;
    const struct
    {
        const char *name;
        FileWriterFaults faults;
        const char *reason;
    } cases[] = {
        {"the final rename", RenameFails(EROFS), "cannot rename the finished file to"},
        {"the flush", SyncFails(EIO), "cannot write"},
        // The disk fills inside the trailer written while the graph stops.
        {"the last page", FullAt(kData + 100), "cannot write"},
        // ... or inside the last sample.
        {"the last sample", FullAt(kData - 1), "cannot write"},
    };
    // The errors are paired with the cases by index, and each case's message must contain the
    // matching strerror text. FullAt(kData + 100) lets all 8192 frame bytes fit, but the 200-byte
    // trailer would end at 8392, past 8292. FullAt(kData - 1) fails inside the last frame.
    const int errors[] = {EROFS, EIO, ENOSPC, ENOSPC};
    const QString target = path("out.avi");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        writeFileBytes(target, "previous output");
        WriterGraph w(target, kFrames, kFrameSize);
        ASSERT_TRUE(w.ok);
        // The stop hook appends a 200-byte trailer at 8192, just after the frames.
        w.appendAtStop(kData, 200);
        w.writer->injectFaults(cases[i].faults);
        // The run's result is not checked here. These cases are judged by the graph's error state,
        // its message and the files left behind.
        w.runUntilDone();
        EXPECT_TRUE(w.graph.hadError());
        EXPECT_FALSE(w.graph.keepsOutput());
        const std::string error = w.graph.lastError();
        EXPECT_NE(error.find(cases[i].reason), std::string::npos) << error;
        // The message must name the reason, the system's text for the errno, and the target path.
        EXPECT_NE(error.find(std::strerror(errors[i])), std::string::npos) << error;
        EXPECT_NE(error.find(target.toStdString()), std::string::npos) << error;
        EXPECT_EQ(readFileBytes(target), "previous output");
        EXPECT_EQ(entries(), QStringList{"out.avi"}) << "no temporary file is left";
    }

    // Without a fault the same run writes the frames and the trailer.
    WriterGraph w(target, kFrames, kFrameSize);
    ASSERT_TRUE(w.ok);
    w.appendAtStop(kData, 200);
    ASSERT_TRUE(w.runUntilDone());
    EXPECT_FALSE(w.graph.hadError()) << w.graph.lastError();
    // 8192 frame bytes plus the 200-byte trailer give 8392 bytes.
    EXPECT_EQ(readFileBytes(target).size(), kData + 200);
}

// Samples that follow each other are gathered into blocks; what reaches the
// file is still every write in its order: a sample elsewhere in the file
// (written over earlier data), writes and reads through IStream between
// samples, blocks filled to the brim and samples larger than a block.
TEST_F(FileFilters, FileWriterGathersSamplesInBlocksWithoutChangingWhatIsWritten)
{
    constexpr auto kBlock = static_cast<int>(FileWriterFilter::kBlockBytes);
    struct Step
    {
        enum {
            Sample,
            StreamWrite,
            StreamRead
        } kind;
        std::int64_t at; // -1: a sample without a time (after the last byte)
        int bytes;
    };
    const struct
    {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"samples in order, across blocks",
         {{Step::Sample, 0, 1000},
          {Step::Sample, 1000, kBlock - 1000},
          {Step::Sample, kBlock, 7},
          {Step::Sample, -1, kBlock / 2},
          {Step::Sample, -1, kBlock}}},
        {"a sample larger than a block between small ones",
         {{Step::Sample, 0, 10}, {Step::Sample, 10, kBlock + 3}, {Step::Sample, -1, 5}}},
        {"a sample over earlier data",
         {{Step::Sample, 0, 300},
          {Step::Sample, 300, 300},
          {Step::Sample, 100, 50},
          {Step::Sample, 600, 20}}},
        {"IStream between samples",
         {{Step::Sample, 0, 400},
          {Step::StreamRead, 0, 400},
          {Step::Sample, 400, 100},
          {Step::StreamWrite, 8, 16},
          {Step::Sample, 500, 100},
          {Step::StreamRead, 0, 600}}},
    };
    // Each case drives a writer with no graph: StartStreaming, DoRenderSample and the input pin's
    // IStream are called directly.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileWriterFilter writer;
        ASSERT_TRUE(writer.SetFileName(path("blocks.avi"), nullptr));
        ASSERT_TRUE(writer.SetMode(AM_FILE_OVERWRITE));
        ASSERT_TRUE(writer.StartStreaming());
        auto *stream = static_cast<IStream *>(writer.pinInterface(writer.input(), typeid(IStream)));
        ASSERT_NE(stream, nullptr);
        QByteArray expected; // the file as each step leaves it
        // put models the file. A write that ends past the end grows it with zeros, then the bytes
        // are written over. For example, after 300 and 300 bytes at 0 and 300, put(100, 50)
        // changes bytes 100 to 149 without growing the file.
        const auto put = [&](std::int64_t at, const QByteArray &bytes) {
            if (expected.size() < at + bytes.size())
                expected.resize(at + bytes.size(), '\0');
            expected.replace(at, bytes.size(), bytes);
        };
        // Each step writes a different letter, wrapping after 'z', so an overwrite or a misplaced
        // block gives a visible mismatch.
        char next = 'a';
        for (const Step &step : c.steps) {
            QByteArray bytes(step.bytes, next);
            next = next == 'z' ? 'a' : char(next + 1);
            if (step.kind == Step::Sample) {
                auto sample = MediaSample::create(std::size_t(step.bytes));
                std::memcpy(sample->data(), bytes.constData(), std::size_t(step.bytes));
                sample->setActualLength(std::size_t(step.bytes));
                // A sample without a time goes at the current end of the modelled file. A timed
                // sample gets the range [at, at + bytes). In the first case, two samples fill
                // exactly one block, and the untimed kBlock / 2 sample lands at kBlock + 7.
                const std::int64_t at = step.at < 0 ? expected.size() : step.at;
                if (step.at >= 0)
                    sample->time = TimeRange{at, at + step.bytes};
                ASSERT_EQ(writer.DoRenderSample(*sample), Flow::Ok);
                put(at, bytes);
            } else if (step.kind == Step::StreamWrite) {
                ASSERT_TRUE(stream->Seek(step.at));
                ASSERT_TRUE(stream->Write(bytes.constData(), std::size_t(step.bytes)));
                put(step.at, bytes);
            } else {
                QByteArray read(step.bytes, '\0');
                ASSERT_TRUE(stream->Seek(step.at));
                ASSERT_EQ(stream->Read(read.data(), std::size_t(step.bytes)), step.bytes);
                // A read between samples must already see every earlier write, including samples
                // still gathered in a block.
                EXPECT_TRUE(read == expected.mid(step.at, step.bytes));
            }
        }
        // One byte more than expected is requested. A returned count equal to the expected size
        // proves the file is no longer than that. The extra byte is then chopped before comparing.
        QByteArray all(expected.size() + 1, '\0');
        ASSERT_TRUE(stream->Seek(0));
        ASSERT_EQ(stream->Read(all.data(), std::size_t(all.size())), expected.size());
        all.chop(1);
        EXPECT_TRUE(all == expected);
    }
}

// A real disk that fills at its last page, when this test may mount one.
TEST_F(FileFilters, FileWriterADiskThatFillsAtTheLastPage)
{
    HangGuard guard(20s);
    const QString mountPoint = path("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Three pages hold the frames; the trailer needs a fourth.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                "size=12k,mode=0777") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // The destructor detaches the mount when the test leaves scope, including after a failed
    // assertion returns early.
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mountPoint)};

    // The old file takes one page and the frames two: the trailer written
    // while the graph stops needs a fourth.
    const QString target = mountPoint + "/out.avi";
    writeFileBytes(target, "old");
    WriterGraph w(target, 8, kFrameSize);
    ASSERT_TRUE(w.ok);
    // The trailer starts at 8192, right after the eight 1024-byte frames.
    w.appendAtStop(8 * kFrameSize, 100);
    w.runUntilDone();
    EXPECT_TRUE(w.graph.hadError());
    EXPECT_NE(w.graph.lastError().find(std::strerror(ENOSPC)), std::string::npos)
        << w.graph.lastError();
    // The disk filling up must leave the old bytes and no temporary file on the small file system.
    EXPECT_EQ(readFileBytes(target), "old");
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"out.avi"});
}

TEST_F(FileFilters, FileWriterAnOutputNamedLikeAFolderIsRefusedAtTheStart)
{
    HangGuard guard(10s);
    const QString folder = path("clips.avi");
    // The target is a folder that holds a subfolder, so removing or replacing it would lose
    // content.
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    WriterGraph w(folder, 2, kFrameSize);
    ASSERT_TRUE(w.ok);
    EXPECT_FALSE(w.graph.Run());
    EXPECT_NE(w.graph.lastError().find("is a folder"), std::string::npos) << w.graph.lastError();
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
    // entries() lists only files, so the clips.avi folder itself is not counted.
    EXPECT_TRUE(entries().isEmpty()) << "no temporary file";
}

TEST_F(FileFilters, FileWriterAnAbortDiscardsARunThatHasCompleted)
{
    HangGuard guard(10s);
    const QString target = path("out.avi");
    writeFileBytes(target, "previous output");
    WriterGraph w(target, 4, kFrameSize);
    ASSERT_TRUE(w.ok);
    // The graph is aborted after Complete but before any Stop. Only a Stop keeps a completed run.
    ASSERT_TRUE(w.graph.Run());
    ASSERT_TRUE(w.log.waitFor(GraphEventCode::Complete, 5s));
    EXPECT_TRUE(w.graph.keepsOutput());
    const std::uint64_t firstRun = w.graph.runId();
    w.graph.Abort();
    // Abort drops the completed run's output without counting as an error.
    EXPECT_FALSE(w.graph.keepsOutput());
    EXPECT_FALSE(w.graph.hadError());
    EXPECT_EQ(readFileBytes(target), "previous output");
    EXPECT_EQ(entries(), QStringList{"out.avi"});

    // The next run is a run of its own: a later number, and Stop keeps it.
    w.source->setPositions(0, std::nullopt);
    // The second run must get a larger run id, and its Stop keeps 4 × 1024 = 4096 bytes.
    ASSERT_TRUE(w.runUntilDone());
    EXPECT_GT(w.graph.runId(), firstRun);
    EXPECT_EQ(readFileBytes(target).size(), 4 * kFrameSize);
}

// Names up to the file system's limit work: the temporary name beside the
// target is shortened to fit, at a character boundary.
TEST_F(FileFilters, FileWriterNamesUpTo255BytesWork)
{
    HangGuard guard(10s);
    // 251 'n' plus ".avi" is 255 bytes. The wide name is 125 two-byte "é" (250 bytes) plus "x.avi"
    // (5 bytes), also 255.
    const QString plain = QString(251, 'n') + ".avi";
    const QString wide = QString(125, QChar(0x00E9)) + "x.avi"; // "é" is two bytes
    for (const QString &name : {plain, wide}) {
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        WriterGraph w(path(name), 2, kFrameSize);
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.runUntilDone()) << w.graph.lastError();
        EXPECT_FALSE(w.graph.hadError()) << w.graph.lastError();
        EXPECT_EQ(readFileBytes(path(name)).size(), 2 * kFrameSize);
        // Only the final name remains, so the shortened temporary file was renamed and nothing
        // else was left.
        EXPECT_EQ(entries(), QStringList{name});
        // The file is removed so that the next name starts from an empty folder.
        QFile::remove(path(name));
    }
}

// Outputs get 0666 less the umask, as any new file does, not the 0600 of a
// private temporary file.
TEST_F(FileFilters, FileWriterOutputsGetTheUsualPermissions)
{
    HangGuard guard(10s);
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        // The umask is set only around the run. It is restored before any ASSERT can return early,
        // so a failure does not leave it changed for later tests.
        const mode_t before = ::umask(mask);
        // The mask is written in octal in the name, for example out22.avi for 022.
        const QString target = path(QString("out%1.avi").arg(mask, 0, 8));
        WriterGraph w(target, 2, kFrameSize);
        const bool ran = w.ok && w.runUntilDone();
        ::umask(before);
        ASSERT_TRUE(ran);
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // For example, mask 022 gives 0644, 002 gives 0664 and 077 gives 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

} // namespace
