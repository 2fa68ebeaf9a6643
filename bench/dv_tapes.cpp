// Whole tapes through the real program: a PAL DV file of two recordings, ten
// minutes long (VIDORA_BENCH_MINUTES sets another length, e.g. 21; a
// fraction of a minute for a quick look), as a type-2 AVI made by ffmpeg and
// its type-1 form made by the program. Each command runs the program on a
// script (open the file, the command, quit), offscreen with a home of its
// own, next to ffmpeg's nearest command on the same file:
// - type 1 → type 2: `ffmpeg -c:v copy -c:a pcm_s16le` to an AVI;
// - type 2 → type 1: ffmpeg's raw DV output (`-f dv`, the sound written into
//   the frames), as ffmpeg writes no type-1 AVI;
// - sound to WAVE from type 2: `ffmpeg -vn -c:a pcm_s16le`;
// - cut into 60-second scenes of type 2 (the scene file made by the script
//   first): ffmpeg's segment muxer, `-c copy`, 60-second segments.
// The program writes its outputs through to the disk before it names them;
// ffmpeg's outputs are written through as well (`sync -d`, fdatasync) inside
// its timing.
// Each repetition runs the program, then ffmpeg (a pair); printed at the end:
// the median of the pairs' ratios, wall and processor time (user + system of
// each process and what it waited for), with the load average of each pair,
// and the context switches of each side (a thread hand-off per frame shows
// there first).
// Goal: ≤ 1.0 on a quiet machine. Three pairs by default
// (--benchmark_repetitions=N for more); VIDORA_BENCH_PROGRAM runs another
// build of the program instead of the one built beside the benchmark.
#include "main/bench_main.h"
#include "main/bench_pairs.h"
#include "settings/settings.h"
#include "support/isolatedhome.h"
#include "support/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using vidora::bench::Pairs;

using namespace vidora;
using namespace vidora::test;

// The program built beside the benchmark, or another build of it named by
// VIDORA_BENCH_PROGRAM (the figures of an earlier build on the same machine).
const QString kProgram = [] {
    const QString other = qEnvironmentVariable("VIDORA_BENCH_PROGRAM");
    if (!other.isEmpty())
        return other;
#ifdef VIDORA_EXE_PATH
    return QStringLiteral(VIDORA_EXE_PATH);
#else
    return QString();
#endif
}();

QString g_dir;   // the inputs
QString g_out;   // the outputs of each run, emptied before it
QString g_type1; // DV type 1, made by the program from g_type2
QString g_type2; // DV type 2, made by ffmpeg
Pairs g_toType2;
Pairs g_toType1;
Pairs g_wave;
Pairs g_cut;

double Minutes()
{
    bool ok = false;
    const double minutes = qEnvironmentVariable("VIDORA_BENCH_MINUTES").toDouble(&ok);
    return ok && minutes > 0 ? minutes : 10;
}

// A home whose stored settings let the program close without a question.
IsolatedHome &Home()
{
    static IsolatedHome home;
    static const bool stored = [] {
        SettingsEnvironment environment = SettingsEnvironment::forRunningProgram();
        environment.programFilePath = kProgram;
        environment.programFolder = QFileInfo(kProgram).absolutePath() + u'/';
        Settings settings(environment);
        settings.PreferencesMode = kPreferencesRegistry;
        settings.SavePreferences();
        return true;
    }();
    (void)stored;
    return home;
}

bool Ffmpeg(const QStringList &args)
{
    return runTool("ffmpeg", QStringList{"-v", "error", "-y"} << args, 3600000).exitCode == 0;
}

// A fresh, empty output folder holding a hard link to `input` (the program
// writes its outputs beside the file it reads); the link's path.
QString FreshOutput(const QString &input)
{
    QDir(g_out).removeRecursively();
    QDir().mkpath(g_out);
    const QString link = g_out + u'/' + QFileInfo(input).fileName();
    if (::link(QFile::encodeName(input).constData(), QFile::encodeName(link).constData()) != 0)
        return QString();
    return link;
}

// The program on a script of `lines` (after the opening of `input`), to its
// end; false when it fails or leaves no `expect` output in g_out.
bool RunProgram(const QString &input, const QStringList &lines, const QString &expect)
{
    Home();
    const QString opened = FreshOutput(input);
    if (opened.isEmpty())
        return false;
    const QString script = g_dir + QStringLiteral("/run.txt");
    QFile file(script);
    const QStringList all =
        QStringList{"selectwhenopen=true", "openfiles=" + opened} + lines + QStringList{"quit"};
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) <= 0)
        return false;
    file.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VIDORA_AUDIO_OUTPUT", "null");
    process.setProcessEnvironment(environment);
    process.start(kProgram, {"+os=" + script});
    if (!process.waitForStarted() || !process.waitForFinished(3600000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "the program failed on %s:\n%s\n", qPrintable(opened),
                     process.readAllStandardError().constData());
        return false;
    }
    if (!QFileInfo::exists(g_out + u'/' + expect)) {
        std::fprintf(stderr, "the program left no %s\n", qPrintable(expect));
        return false;
    }
    return true;
}

// ffmpeg's run, then its outputs (every file in g_out but the input's link)
// written through to the disk by `sync -d`, a child process as well, so the
// flush's processor time counts as the peer's, as ours counts as ours.
bool RunFfmpeg(const QString &input, const QStringList &args)
{
    if (FreshOutput(input).isEmpty() || !Ffmpeg(QStringList{"-i", input} << args))
        return false;
    QStringList outputs{"-d"};
    for (const QFileInfo &info : QDir(g_out).entryInfoList(QDir::Files))
        if (info.fileName() != QFileInfo(input).fileName())
            outputs << info.filePath();
    return runTool("sync", outputs, 600000).exitCode == 0;
}

// The context switches (voluntary and not) of the child processes waited
// for so far.
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Each command's context switches, ours and the peer's, one per pair.
std::map<const Pairs *, std::pair<std::vector<double>, std::vector<double>>> g_switches;

template <typename Work>
double Seconds(Work work, std::vector<double> &switches)
{
    const long before = ContextSwitches();
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    switches.push_back(double(ContextSwitches() - before));
    return seconds;
}

void Paired(benchmark::State &state, Pairs &pairs, const std::function<bool()> &ours,
            const std::function<bool()> &peer)
{
    auto &[oursSwitches, peerSwitches] = g_switches[&pairs];
    vidora::bench::RunPairs(
        state, pairs, [&] { return Seconds(ours, oursSwitches); },
        [&] { return Seconds(peer, peerSwitches); },
        /*oursInChildren=*/true);
}

void PrintSwitches(const Pairs &pairs)
{
    const auto found = g_switches.find(&pairs);
    if (found == g_switches.end())
        return;
    std::printf("  context switches (medians): ours %.0f, peer %.0f\n",
                vidora::bench::median(found->second.first),
                vidora::bench::median(found->second.second));
}

QString Base(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

void BM_Type1ToType2(benchmark::State &state)
{
    Paired(
        state, g_toType2,
        [] { return RunProgram(g_type1, {"converttype2"}, Base(g_type1) + "_type2.avi"); },
        [] {
            return RunFfmpeg(g_type1, {"-c:v", "copy", "-c:a", "pcm_s16le", g_out + "/ffmpeg.avi"});
        });
}

void BM_Type2ToType1(benchmark::State &state)
{
    Paired(
        state, g_toType1,
        [] { return RunProgram(g_type2, {"converttype1"}, Base(g_type2) + "_type1.avi"); },
        [] {
            return RunFfmpeg(
                g_type2, {"-c:v", "copy", "-c:a", "pcm_s16le", "-f", "dv", g_out + "/ffmpeg.dv"});
        });
}

void BM_SoundToWave(benchmark::State &state)
{
    Paired(
        state, g_wave, [] { return RunProgram(g_type2, {"extractaudio"}, Base(g_type2) + ".wav"); },
        [] {
            return RunFfmpeg(g_type2, {"-vn", "-c:a", "pcm_s16le", g_out + "/ffmpeg.wav"});
        });
}

void BM_CutInto60sScenes(benchmark::State &state)
{
    Paired(
        state, g_cut,
        [] {
            return RunProgram(g_type2, {"createscnbyinterval=60", "cutscenes"},
                              Base(g_type2) + "_scene_1.avi");
        },
        [] {
            return RunFfmpeg(g_type2, {"-c", "copy", "-f", "segment", "-segment_time", "60",
                                       "-reset_timestamps", "1", g_out + "/ffmpeg_%03d.avi"});
        });
}

#define VIDORA_TAPE_BENCHMARK(name)                                                                \
    BENCHMARK(name)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)
VIDORA_TAPE_BENCHMARK(BM_Type1ToType2);
VIDORA_TAPE_BENCHMARK(BM_Type2ToType1);
VIDORA_TAPE_BENCHMARK(BM_SoundToWave);
VIDORA_TAPE_BENCHMARK(BM_CutInto60sScenes);

// Raw PAL DV by ffmpeg: `seconds` of a recording made at `recorded`.
bool Recording(const QString &path, double seconds, const QString &recorded)
{
    return Ffmpeg({"-f",        "lavfi",
                   "-i",        "testsrc=size=720x576:rate=25",
                   "-f",        "lavfi",
                   "-i",        "sine=frequency=440:sample_rate=48000",
                   "-t",        QString::number(seconds),
                   "-ac",       "2",
                   "-pix_fmt",  "yuv420p",
                   "-metadata", "creation_time=" + recorded,
                   "-timecode", "01:02:03:04",
                   "-f",        "dv",
                   path});
}

// `to` grows by the bytes of `from`, read in large pieces.
bool Append(const QString &from, QFile &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(16 << 20);
        if (piece.isEmpty() || to.write(piece) != piece.size())
            return false;
    }
    return true;
}

} // namespace

[[maybe_unused]] const bool g_defined = vidora::bench::define({
    .prepare =
        [] {
            static QTemporaryDir dir;
            if (!dir.isValid() || kProgram.isEmpty())
                return false;
            g_dir = dir.path();
            g_out = dir.filePath("out");
            g_type2 = dir.filePath("tape.avi");
            // Two recordings of half the length each, a day apart, one after
            // the other as a camcorder tape holds them.
            const double half = std::round(Minutes() * 60 * 25 / 2) / 25;
            const QString first = dir.filePath("first.dv");
            const QString second = dir.filePath("second.dv");
            const QString raw = dir.filePath("tape.dv");
            QFile joined(raw);
            if (!Recording(first, half, "2005-06-07T08:09:10Z") ||
                !Recording(second, half, "2005-06-08T15:16:17Z") ||
                !joined.open(QIODevice::WriteOnly) || !Append(first, joined) ||
                !Append(second, joined)) {
                std::fprintf(stderr, "cannot make the raw DV\n");
                return false;
            }
            joined.close();
            QFile::remove(first);
            QFile::remove(second);
            if (!Ffmpeg({"-i", raw, "-c:v", "copy", "-c:a", "pcm_s16le", g_type2})) {
                std::fprintf(stderr, "cannot make the type-2 file\n");
                return false;
            }
            QFile::remove(raw);
            // The type-1 form, made by the program from the type-2 file
            // (ffmpeg writes no interleaved DV stream).
            if (!RunProgram(g_type2, {"converttype1"}, "tape_type1.avi") ||
                !QFile::rename(g_out + "/tape_type1.avi", dir.filePath("tape_type1.avi"))) {
                std::fprintf(stderr, "cannot make the type-1 file\n");
                return false;
            }
            g_type1 = dir.filePath("tape_type1.avi");
            // The inputs are on the disk before the first pair, and the
            // machine has a moment to settle: a pair timed during their
            // write-back says little.
            runTool("sync", {}, 600000);
            for (int waited = 0; waited < 180 && vidora::bench::LoadAverage() >= 1.0; ++waited)
                ::sleep(1);
            std::printf("%.1f minutes of PAL DV in two recordings: type 2 %lld bytes, type 1 %lld "
                        "bytes; load average %.2f\n",
                        Minutes(), static_cast<long long>(QFileInfo(g_type2).size()),
                        static_cast<long long>(QFileInfo(g_type1).size()),
                        vidora::bench::LoadAverage());
            std::fflush(stdout);
            return true;
        },
    .report =
        [] {
            g_toType2.print("type 1 to type 2", "ffmpeg -c:v copy -c:a pcm_s16le", 1.0);
            PrintSwitches(g_toType2);
            g_toType1.print("type 2 to type 1", "ffmpeg -f dv (raw DV)", 1.0);
            PrintSwitches(g_toType1);
            g_wave.print("sound to WAVE from type 2", "ffmpeg -vn -c:a pcm_s16le", 1.0);
            PrintSwitches(g_wave);
            g_cut.print("cut type 2 into 60-second scenes", "ffmpeg -f segment -c copy", 1.0);
            PrintSwitches(g_cut);
        },
});
