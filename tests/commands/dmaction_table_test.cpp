// The command table against the program's list of commands, row by row; the
// name list; and the scopes that need a file none of the DV tables hold (a
// non-DV AVI, interleaved DV with a sound stream).
#include "dmaction_stage.h"

#include "formats/aviinfo.h"
#include "support/avi_files.h"
#include "support/riffbuilder.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vidora::test {
namespace {

using enum TcmdNombre;
using enum TUpdateDisplay;
using enum TUpdateFile;

// One expected command: every field but the category is compared with an attribute of the command
// built at the same index in action.cl, so the rows must stay in that list's order.
struct ExpectedRow
{
    const char *name;
    // Checked by IsKind through dynamic_cast, not by an enum stored on the command.
    TCmdClass kind;
    TcmdNombre nombre;
    TUpdateDisplay display;
    TUpdateFile update;
    bool progress;
    // Compared with StartMessage as written, with the %s and %d markers left unexpanded.
    const char *start;
    const char *error;
    // Read from the command's table row through RowOf, not from the command object itself.
    TCmdCategory category;
};

// One- and three-letter aliases keep each row of kExpected on one line; K stands for
// TCmdClass::Cmd.
constexpr TCmdClass C = TCmdClass::Custom;
constexpr TCmdClass F = TCmdClass::Fast;
constexpr TCmdClass K = TCmdClass::Cmd;
constexpr TCmdClass G = TCmdClass::Graph;
constexpr TCmdClass R = TCmdClass::Rename;
constexpr TCmdCategory None = TCmdCategory::None;
constexpr TCmdCategory Conv = TCmdCategory::Conversion;
constexpr TCmdCategory Ren = TCmdCategory::Rename;
constexpr TCmdCategory Scn = TCmdCategory::Scenes;

// clang-format off
const ExpectedRow kExpected[] = {
    {"ViderListe", C, fnNone, udFinal, ufNone, false, "", "", None},
    {"DossierParent", C, fnSingle, udNone, ufNone, false, "", "", None},
    {"SupprimerFichier", C, fnSelect, udFinal, ufNone, false, "", "", None},
    {"OpenFichierF3", C, fnSelect, udNone, ufNone, false, "", "", None},
    {"OpenFichierF4", C, fnSelect, udNone, ufNone, false, "", "", None},
    {"Quillmark", C, fnSelect, udNone, ufNone, false, "", "", None},
    {"DefaultPlayer", C, fnSingle, udNone, ufNone, false, "", "", None},
    {"RiffHeader", C, fnSingle, udNone, ufNone, false, "", "", None},
    {"VisitHomePage", C, fnNone, udNone, ufNone, false, "", "", None},
    {"SendMail", C, fnNone, udNone, ufNone, false, "", "", None},
    {"VisitBlog", C, fnNone, udNone, ufNone, false, "", "", None},
    {"Anniversaire", C, fnNone, udNone, ufNone, false, "", "", None},
    {"DecalageHoraire", K, fnSelect, udFinal, ufNone, false, "", "", None},
    {"ConvertirDV1", G, fnSelect, udFinal, ufAdd, true, "Converting %s in type 1", "An error occured while converting %s in type 1", Conv},
    {"ConvertirDV2", G, fnSelect, udFinal, ufAdd, true, "Converting %s in type 2", "An error occured while converting %s in type 2", Conv},
    {"RecompresserDV2", G, fnSelect, udFinal, ufAdd, true, "Compressing %s in DV type 2", "An error occured while compressing %s in DV type 2", Conv},
    {"CorrigerType2", G, fnSelect, udFinal, ufAdd, true, "Fixing %s as video of type 2", "An error occured while fixing %s as video of type 2", Conv},
    {"ConvertirNTSC", G, fnSelect, udFinal, ufAdd, true, "Converting %s in NTSC", "An error occured while converting %s in NTSC", Conv},
    {"ConvertirPal", G, fnSelect, udFinal, ufAdd, true, "Converting %s in Pal", "An error occured while converting %s in Pal", Conv},
    {"Incruster", G, fnSelect, udFinal, ufAdd, true, "Inlaying in %s", "An error occured while inlaying in %s", Conv},
    {"DecalerHoraire", G, fnSelect, udFinal, ufAdd, true, "Setting a time difference in %s", "An eror occured while setting a time difference in %s", Conv},
    {"Convertir16x9", G, fnSelect, udFinal, ufAdd, true, "Converting %s to 16x9", "An error occured while converting %s to 16x9", Conv},
    {"Convertir4x3", G, fnSelect, udFinal, ufAdd, true, "Converting %s to 4x3", "Error while converting %s to 4x3", Conv},
    {"ExtraireAudio", G, fnSelect, udNone, ufNone, true, "Extracting audio from %s", "An error occured while extracting audio from %s", Conv},
    {"CreerScnByDate", G, fnSelect, udFinal, ufReload, true, "Creating a scn file for %s by datecode", "Error while creating a scn file for %s ", Conv},
    {"CreerScnByContenu", G, fnSelect, udEach, ufReload, true, "Creating a scn file by content for %s", "An error occured while creating a scn file by content for %s", Conv},
    {"CreerScnByIntervalle", K, fnSelect, udEach, ufReload, true, "Creating a scn file for %s with fixed durations", "Error while creating a scn file for %s ", Conv},
    {"CutScenes", G, fnSelect, udNone, ufAdd, true, "Extracting from %s the scene %d ", "An error occured while extracting scenes from %s", Conv},
    {"CreerSrt", G, fnSelect, udEach, ufReload, true, "Creating a srt file for %s", "An error occured while creating a srt file for %s", Conv},
    {"SupprimerSrt", F, fnSelect, udEach, ufReload, false, "Deleting the srt file of %s", "An error occured while deleting the srt file of %s", Conv},
    {"SupprimerScn", F, fnSelect, udEach, ufReload, false, "Deleting the scn file of %s", "An error occured while deleting the scn file of %s", Conv},
    {"ExporterScenesTexte", K, fnSelect, udNone, ufNone, true, "Exporting the scenes of %s  to a  text file", "Error while exporting the scenes of %s to a text file", Scn},
    {"ExporterScenesExcel", K, fnSelect, udNone, ufNone, true, "Exporting the scenes of %s to Excel", "Error while exporting the scenes of %s to Excel", Scn},
    {"ExporterScenesWord", K, fnSelect, udNone, ufNone, true, "Exorting the scenes of %s to Word", "Error while exporting the scenes of %s to Word", Scn},
    {"ExporterScenesCalc", K, fnSelect, udNone, ufNone, true, "Exporting the scenes of %s to OOo.Calc", "Error while exporting the scenes of %s to OOo.Calc", Scn},
    {"ExporterScenesWriter", K, fnSelect, udNone, ufNone, true, "Exporting the scenes of %s to OOo.Writer", "Error while exporting the scenes of  %s to OOo.Writer", Scn},
    {"ModifierCodec", F, fnSelect, udFinal, ufReload, false, "", "An error occured while changing the codec of %s", None},
    {"FrequenceVideo", F, fnSelect, udFinal, ufReload, false, "", "An error occured while changing the frame rate of %s", None},
    {"DateFichier", F, fnSelect, udFinal, ufReload, false, "", "An error occured while changing the dates of %s", None},
    {"PurgerNom", R, fnSelect, udNone, ufRename, false, "", "An error occured while renaming %s", Ren},
    {"AjouterDatecode", R, fnSelect, udNone, ufRename, false, "", "An error occured while renaming %s", Ren},
    {"AjouterTimecode", R, fnSelect, udNone, ufRename, false, "", "An error occured while renaming %s", Ren},
    {"Renommer", R, fnSelect, udNone, ufRename, false, "", "An error occured while renaming %s", Ren},
};
// clang-format on

bool IsKind(const tAbstractCmd &command, TCmdClass kind)
{
    // Each kind maps to one class, and the test passes if the command derives from it; a value
    // outside the listed enumerators reaches the final return and fails.
    switch (kind) {
    case TCmdClass::Custom:
        return dynamic_cast<const tCustomCmd *>(&command) != nullptr;
    case TCmdClass::Fast:
        return dynamic_cast<const TFastcmd *>(&command) != nullptr;
    case TCmdClass::Cmd:
        return dynamic_cast<const Tcmd *>(&command) != nullptr;
    case TCmdClass::Graph:
        return dynamic_cast<const TGraphCmd *>(&command) != nullptr;
    case TCmdClass::Rename:
        return dynamic_cast<const TRenameCmd *>(&command) != nullptr;
    }
    return false;
}

// Adds nothing to DmActionStage; it only gives these tests their own fixture name.
class DmActionTable : public DmActionStage
{};

TEST_F(DmActionTable, EveryCommandIsMadeAsTabledAndFoundByItsName)
{
    // An exact count is needed before the loop: with a shorter action.cl a missing command would
    // go unnoticed, and with a longer one kExpected[i] would be read past its end.
    ASSERT_EQ(action.cl.Count(), int(std::size(kExpected)));
    for (int i = 0; i < action.cl.Count(); ++i) {
        const ExpectedRow &e = kExpected[i];
        const tAbstractCmd &c = action.cl.At(i);
        // Tags every failure in this pass with the command's name, so a broken row can be found
        // without counting indices.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.Name, e.name);
        EXPECT_TRUE(IsKind(c, e.kind));
        EXPECT_EQ(c.Nombre, e.nombre);
        EXPECT_EQ(c.UpdateDisplay, e.display);
        EXPECT_EQ(c.UpdateFile, e.update);
        EXPECT_EQ(c.ShowProgress, e.progress);
        // No command in the table has passes set at construction.
        EXPECT_EQ(c.NbPasses, 0);
        EXPECT_EQ(c.StartMessage, e.start);
        EXPECT_EQ(c.ErrorMessage, e.error);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer and a null
        // would crash the test.
        ASSERT_NE(action.RowOf(c), nullptr);
        EXPECT_EQ(action.RowOf(c)->category, e.category);
        // Lookup ignores case: the all-lower and all-upper names must return this very object,
        // checked by address.
        EXPECT_EQ(action.FindCommand(QString(e.name).toLower()), &c);
        EXPECT_EQ(action.FindCommand(QString(e.name).toUpper()), &c);
    }
    // A prefixed name is not stripped or matched, so the lookup gives null.
    EXPECT_EQ(action.FindCommand("ccViderListe"), nullptr);
}

// The commands an action hands a value to, each with the dialog that asks
// for it; every other command takes none and asks nothing.
TEST_F(DmActionTable, OnlyTheCommandsThatAskForAValueTakeOne)
{
    using enum TCmdPreparation;
    // Each of the five names is paired with the dialog that prepares its value.
    const std::map<std::string, TCmdPreparation> withValue = {{"DecalageHoraire", TimeOffset},
                                                              {"DecalerHoraire", TimeOffset},
                                                              {"CreerScnByIntervalle", Interval},
                                                              {"ModifierCodec", Codec},
                                                              {"FrequenceVideo", FrameRate}};
    int found = 0;
    for (const TCommandRow &row : CommandTable()) {
        SCOPED_TRACE(row.name);
        const auto it = withValue.find(row.name);
        const bool takes = it != withValue.end();
        found += takes ? 1 : 0;
        EXPECT_EQ(row.takesValue, takes);
        EXPECT_EQ(row.preparation, takes ? it->second : None);
    }
    // Counting matches proves that every key of withValue names a real row; a misspelled key would
    // find nothing and leave found short.
    EXPECT_EQ(found, int(withValue.size()));
}

// Every command does something when run; a row that would do nothing (a
// graph command without a graph, any other without an execution) stops the
// module at start, as the action catalogue stops the window.
TEST_F(DmActionTable, ACommandRowWithoutBehaviourStopsTheModuleAtStart)
{
    // The full table is the base case: no row of it may lack a behaviour.
    EXPECT_EQ(RowsWithoutBehaviour(CommandTable()), QStringList());

    // Returns a copy of the row, so the edits below never touch CommandTable(); an unknown name
    // records a failure and yields a default row.
    const auto rowOf = [](const char *name) {
        for (const TCommandRow &row : CommandTable())
            if (QLatin1String(row.name) == QLatin1String(name))
                return row;
        ADD_FAILURE() << name;
        return TCommandRow{};
    };
    // The graph commands with a run of the module's own keep a behaviour
    // without a graph build; a graph build alone is one too.
    for (const char *name : {"CreerScnByDate", "CreerScnByContenu", "CreerSrt", "CutScenes"})
        EXPECT_EQ(rowOf(name).buildGraph, nullptr) << name;

    // One row of each kind that gets stripped below, plus PurgerNom, which stays intact and must
    // not be reported. Built unchanged, the four rows start a module without throwing.
    std::vector<TCommandRow> rows = {rowOf("ViderListe"), rowOf("ConvertirDV1"), rowOf("CutScenes"),
                                     rowOf("PurgerNom")};
    ASSERT_NO_THROW(TdmAction(settings, cdm, rows));
    rows[0].execution = nullptr;
    rows[1].buildGraph = nullptr;
    // A graph command keeps no behaviour through an execution, so ConvertirDV1 still counts as
    // empty after borrowing PurgerNom's.
    rows[1].execution = rows[3].execution; // an execution does not run a graph
    // CutScenes has no graph build (checked above), so removing its graph run leaves it with
    // nothing.
    rows[2].graphRun = nullptr;
    // Names are reported in the order the rows were given, and the intact PurgerNom is absent.
    EXPECT_EQ(RowsWithoutBehaviour(rows), (QStringList{"ViderListe", "ConvertirDV1", "CutScenes"}));
    try {
        TdmAction module(settings, cdm, rows);
        ADD_FAILURE() << "the module started";
    } catch (const std::logic_error &e) {
        // The constructor's message is the prefix followed by the names joined with ", ".
        EXPECT_STREQ(e.what(), "commands without behaviour: ViderListe, ConvertirDV1, CutScenes");
    }
}

// A probe that reports what the test says, for scopes no real file here has.
class ScriptedProbe : public IProbe
{
public:
    // The values are copied in at construction; the probe never rereads them, so a changed
    // ProbeValues needs a new probe.
    explicit ScriptedProbe(ProbeValues values) : m_values(std::move(values)) {}
    // Ignores the path: every file probed through it gets the same answer.
    ProbeValues Probe(const QString &) override { return m_values; }

private:
    ProbeValues m_values;
};

TEST_F(DmActionTable, InterleavedDvWithASoundStreamCanBeFixed)
{
    // The bytes on disk are a DV type 1 layout; the probe below reports two streams over them, and
    // the entry is expected to come out as interleaved type 2.
    writeFileBytes(Path("iavs.avi"), buildAvi(dvType1Layout()).bytes);
    ProbeValues values;
    values.ok = true;
    values.streamCount = 2;
    values.hasDv = true;
    values.video = ProbeVideoFormat{makeFourCC("dvsd"), 720, 576, 400000, 0};
    // Only bit 21 of vAuxSrc is set; the other DV info fields keep their defaults.
    values.dvInfo = ProbeDvInfo{.vAuxSrc = 1u << 21};
    TaviReading reading;
    reading.probe = std::make_shared<ScriptedProbe>(values);
    const auto entry = TAfficherFichier::Create(Path("iavs.avi"), reading);
    ASSERT_TRUE(entry->Data().interleavedType2);
    // FileCondition writes both flags through these references.
    bool visible = false;
    bool enabled = false;
    Command("CorrigerType2").FileCondition(entry, visible, enabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(visible);
    // A type 1 file whose codec is not "dvsd" is neither converted to NTSC
    // nor shown the command.
    values.streamCount = 1;
    values.video->compression = makeFourCC("CDVC");
    // A fresh probe is required, because the first one holds its own copy of the earlier values.
    reading.probe = std::make_shared<ScriptedProbe>(values);
    const auto cdvc = TAfficherFichier::Create(Path("iavs.avi"), reading);
    ASSERT_EQ(cdvc->Data().dvType, 1);
    Command("ConvertirNTSC").FileCondition(cdvc, visible, enabled);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(visible);
    Command("ExtraireAudio").FileCondition(cdvc, visible, enabled);
    // Only visibility is checked for ExtraireAudio.
    EXPECT_FALSE(visible) << "hidden for type 1 with another codec";
}

TEST_F(DmActionTable, AnAviThatIsNotDvIsRecompressedToDvType2)
{
    const QString in = Path("mjpeg.avi");
    // Makes a 0.2 s AVI with 320x240 MJPEG video at 25 frames per second and 48 kHz PCM sound from
    // a sine, so no DV table is needed.
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi",
                            "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.2", "-c:v",
                            "mjpeg", "-c:a", "pcm_s16le", in}));
    const auto entry = AddEntry(in);
    ASSERT_FALSE(entry->Data().isDv);
    for (const char *name : {"ConvertirDV1", "ConvertirDV2", "Incruster", "DecalerHoraire",
                             "Convertir16x9", "ConvertirNTSC", "DateFichier"}) {
        // Both flags start true, so a false result proves the call cleared enabled.
        bool visible = true;
        bool enabled = true;
        Command(name).FileCondition(entry, visible, enabled);
        EXPECT_FALSE(enabled) << name;
    }
    // Run returns false on failure; errors reported per file are checked separately through
    // Errors().
    ASSERT_TRUE(Run("RecompresserDV2"));
    EXPECT_TRUE(Errors().empty());
    // The output name is the input's base name with "_dvtype2" appended: mjpeg.avi becomes
    // mjpeg_dvtype2.avi.
    const QString out = Path("mjpeg_dvtype2.avi");
    EXPECT_EQ(dest.Names(), QStringList{"mjpeg_dvtype2.avi"});
    // The 320x240 source comes out as 720x576 DV video, while the PCM sound keeps its 48 kHz rate.
    EXPECT_EQ(ProbeStream(out, "v:0", "codec_name,width,height"), "dvvideo,720,576");
    EXPECT_EQ(ProbeStream(out, "a:0", "codec_name,sample_rate"), "pcm_s16le,48000");
    // Expects decodeErrors to report nothing for the new file.
    EXPECT_EQ(decodeErrors(out), QString());
}

} // namespace
} // namespace vidora::test
