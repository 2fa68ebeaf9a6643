// Conversions of files with a damaged chunk, run as commands: the damaged
// frame is left out and the others converted; a file with no usable frame is
// an error of that file and leaves no output.
#include "support/cdm_stage.h"

#include "formats/riff.h"
#include "support/avi_files.h"
#include "support/tools.h"

#include <gtest/gtest.h>

namespace vidora::test {
namespace {

constexpr int kFrames = 8;

// The header of the first video chunk of a whole PAL frame.
qint64 FirstFrameHeader(const QByteArray &avi)
{
    // Returns the offset of the "00dc" chunk id whose little-endian size field equals kPalFrame,
    // or -1 when there is none; the size field is at that offset plus 4.
    return avi.indexOf(QByteArray("00dc") + bytesLE32(quint32(kPalFrame)));
}

// The file without its indexes ("idx1" and "indx" become "JUNK").
QByteArray WithoutIndexes(QByteArray avi)
{
    // Each search resumes 4 bytes past the id it just renamed, so every occurrence of both ids is
    // replaced.
    for (const char *id : {"idx1", "indx"})
        for (qsizetype at = avi.indexOf(id); at >= 0; at = avi.indexOf(id, at + 4))
            avi.replace(at, 4, "JUNK");
    return avi;
}

class CdmDamaged : public CdmStage
{
protected:
    void SetUp() override
    {
        raw = makeRawDv(m_dir.path(), kFrames);
        ASSERT_EQ(raw.size(), kFrames * kPalFrame);
        ASSERT_TRUE(makeType2Avi(Path("raw.dv"), Path("t2.avi")));
        type2 = readFileBytes(Path("t2.avi"));
        type1 = dvType1Avi(raw);
        // Sets each audio converter that exists and has its first pin connected to 48000 Hz; a
        // null converter is skipped.
        afterBuild = [](TCdm &c) {
            for (media::Filter *acm : {c.Acm1(), c.Acm2()})
                if (acm != nullptr && acm->pins().front()->isConnected())
                    media::SetAudioSampleRate(acm, 48000);
        };
    }

    QByteArray raw, type1, type2;
};

TEST_F(CdmDamaged, AMisSizedChunkCostsItsFrameInEveryCopy)
{
    const auto toType1 = [](TCdm &c, const QString &s, const QString &o) {
        return c.BuildToType1Graph(s, o);
    };
    const auto toType2 = [](TCdm &c, const QString &s, const QString &o) {
        return c.BuildToType2Graph(s, o);
    };
    struct Case
    {
        const char *what;
        bool fromType1;
        bool indexed;
    };
    for (const Case &c : {Case{"type 2 to type 1", false, true},
                          Case{"type 2 without index to type 1", false, false},
                          Case{"type 1 to type 2", true, true},
                          Case{"type 1 without index to type 2", true, false}}) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.fromType1 ? type1 : type2;
        if (!c.indexed)
            bytes = WithoutIndexes(bytes);
        // The first frame's chunk says it holds 8 bytes.
        const qint64 header = FirstFrameHeader(bytes);
        ASSERT_GT(header, 0);
        // Overwrites the size field after the four-byte id, so this frame's chunk no longer holds
        // a whole PAL frame.
        bytes.replace(header + 4, 4, bytesLE32(8));
        const QString in = Path("damaged.avi");
        const QString out = Path("damaged_out.avi");
        // Removing the previous case's output keeps a stale file from passing the stream checks.
        QFile::remove(out);
        writeFileBytes(in, bytes);

        ASSERT_TRUE(RunCommand(in, c.fromType1 ? Builder(toType2) : Builder(toType1)));
        EXPECT_TRUE(Errors().empty());
        const QStringList streams = probeStreams(out);
        ASSERT_FALSE(streams.isEmpty());
        // With kFrames at 8, one damaged frame leaves 7 in the output.
        EXPECT_EQ(streams[0].toStdString(), "dvvideo,video," + std::to_string(kFrames - 1));
        EXPECT_EQ(decodeErrors(out), QString());
    }
}

TEST_F(CdmDamaged, AFileWithoutAUsableFrameIsAnErrorAndLeavesNoOutput)
{
    for (const bool fromType1 : {true, false}) {
        SCOPED_TRACE(fromType1 ? "type 1 to type 2" : "type 2 to type 1");
        QByteArray bytes = fromType1 ? type1 : type2;
        // A patched chunk's size is 8, so the next search skips it and finds the following whole
        // frame; the loop ends at -1, once every whole-frame chunk is damaged.
        for (qint64 at = FirstFrameHeader(bytes); at >= 0; at = FirstFrameHeader(bytes))
            bytes.replace(at + 4, 4, bytesLE32(8));
        const QString in = Path("broken.avi");
        writeFileBytes(in, bytes);
        // Errors() is read before the run, so the second case expects exactly one more error than
        // the first left behind.
        const std::size_t errorsBefore = Errors().size();
        ASSERT_TRUE(RunCommand(in, [fromType1](TCdm &c, const QString &s, const QString &o) {
            return fromType1 ? c.BuildToType2Graph(s, o) : c.BuildToType1Graph(s, o);
        }));
        EXPECT_EQ(Errors().size(), errorsBefore + 1);
        EXPECT_FALSE(QFile::exists(Path("broken_out.avi")));
        // No output name was added to the destination list.
        EXPECT_TRUE(dest.Names().isEmpty());
    }
}

} // namespace
} // namespace vidora::test
