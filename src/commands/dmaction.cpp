// The action data module: the command list made from the table, each row's
// handlers wired to its command, and what the families of handlers share.
#include "commands/dmaction.h"

#include "commands/dmaction_parts.h"
#include "files/avifichier.h"
#include "files/cdmgraphrun.h"
#include "files/commandengine.h"
#include "platform/gui_thread.h"
#include "platform/shell/pathroutines.h"
#include "settings/settings.h"

#include <stdexcept>

namespace vidora {

using namespace dmaction;

QStringList RowsWithoutBehaviour(std::span<const TCommandRow> rows)
{
    QStringList names;
    for (const TCommandRow &row : rows) {
        // A graph row counts as bound with either buildGraph or graphRun; every other kind counts
        // only through execution. For example, a Cmd row that has only a destination is reported
        // by its name.
        const bool bound = row.kind == TCmdClass::Graph ? row.buildGraph || row.graphRun
                                                        : row.execution != nullptr;
        if (!bound)
            names << QString::fromUtf8(row.name);
    }
    return names;
}

TdmAction::TdmAction(const SettingValues &settings, TCdm &cdm, std::span<const TCommandRow> table)
    : m_settings(settings), m_cdm(cdm)
{
    DataModuleCreate(table);
}

TdmAction::~TdmAction() = default;

void TdmAction::DataModuleCreate(std::span<const TCommandRow> table)
{
    // A command that would do nothing is a slip: the module does not start.
    const QStringList unbound = RowsWithoutBehaviour(table);
    // The check comes before any command is made, so a faulty table never builds a partial list.
    if (!unbound.isEmpty())
        throw std::logic_error("commands without behaviour: " +
                               unbound.join(QStringLiteral(", ")).toStdString());
    for (const TCommandRow &row : table) {
        // Names are keyed in lower case for FindCommand. A duplicate name replaces the earlier
        // command in m_names, while both commands stay in cl and in m_rows.
        tAbstractCmd &command = cl.Add(MakeCommand(row));
        m_names[command.Name.toLower()] = &command;
        m_rows[&command] = &row;
    }
    SetUpScenes();
}

tAbstractCmd *TdmAction::FindCommand(const QString &name) const
{
    // The query is lower-cased as the keys were, so "ConvertType1" and "converttype1" find the
    // same command.
    const auto found = m_names.find(name.toLower());
    return found == m_names.end() ? nullptr : found->second;
}

const TCommandRow *TdmAction::RowOf(const tAbstractCmd &command) const
{
    const auto found = m_rows.find(&command);
    return found == m_rows.end() ? nullptr : found->second;
}

std::unique_ptr<tAbstractCmd> TdmAction::MakeCommand(const TCommandRow &row)
{
    std::unique_ptr<tAbstractCmd> command;
    tCustomCmd_np *custom = nullptr;
    TCmd_np *withDestination = nullptr;

    // The row's member-function pointer is bound to this module once. Each kind's OnExecution then
    // adapts its own signature to it, dropping the trailing int and passing an empty destination
    // when the kind has none.
    const auto execution =
        [this, exec = row.execution](const EngineEntryPtr &entry, const QString &destination,
                                     const QStringList &params, TCommandEngine &ce) {
            (this->*exec)(entry, destination, params, ce);
        };

    // The row's execution on a command of a kind without a destination, or
    // with one.
    const auto executeWithout = [&](auto &c) {
        if (row.execution)
            c->OnExecution = [execution](const EngineEntryPtr &e, const QStringList &p,
                                         TCommandEngine &ce,
                                         int) { execution(e, QString(), p, ce); };
    };
    const auto executeWith = [&](auto &c) {
        if (row.execution)
            c->OnExecution = [execution](const EngineEntryPtr &e, const QString &d,
                                         const QStringList &p, TCommandEngine &ce,
                                         int) { execution(e, d, p, ce); };
    };

    switch (row.kind) {
    // Custom and Fast have no destination. Cmd, Graph and Rename do, so only they set
    // withDestination, which later decides whether OnDestination is wired. Every kind sets custom,
    // so the handlers below can attach to any command.
    case TCmdClass::Custom: {
        auto c = std::make_unique<tCustomCmd>();
        executeWithout(c);
        custom = c.get();
        command = std::move(c);
        break;
    }
    case TCmdClass::Fast: {
        auto c = std::make_unique<TFastcmd>();
        executeWithout(c);
        custom = c.get();
        command = std::move(c);
        break;
    }
    case TCmdClass::Cmd: {
        auto c = std::make_unique<Tcmd>();
        executeWith(c);
        custom = withDestination = c.get();
        command = std::move(c);
        break;
    }
    case TCmdClass::Graph: {
        auto c = std::make_unique<TGraphCmd>();
        if (row.buildGraph) {
            // When buildGraph returns null there is no run. Otherwise the run is a TCdmGraphRun
            // over m_cdm and the seeking interface that was returned.
            c->OnBuildGraph = [this, build = row.buildGraph](
                                  const EngineEntryPtr &e, const QString &destination,
                                  const QStringList &p, int) -> std::unique_ptr<IGraphRun> {
                media::IMediaSeeking *position = (this->*build)(VideoOf(e), destination, p);
                if (position == nullptr)
                    return nullptr;
                return std::make_unique<TCdmGraphRun>(m_cdm, *position);
            };
        }
        if (row.graphRun) {
            // A row with both buildGraph and graphRun ends up with graphRun, since this assignment
            // comes second. The captured pointer is to the command that holds this very handler.
            c->OnBuildGraph = [this, run = row.graphRun,
                               graph = c.get()](const EngineEntryPtr &e, const QString &destination,
                                                const QStringList &p, int pass) {
                return (this->*run)(e, destination, p, pass, *graph);
            };
        }
        custom = withDestination = c.get();
        command = std::move(c);
        break;
    }
    case TCmdClass::Rename: {
        auto c = std::make_unique<TRenameCmd>();
        executeWith(c);
        // standardDestFileVerification: every file is asked.
        c->OnFileVerification = [](const QString &, const EngineEntryPtr &, const QStringList &,
                                   TCommandEngine &, int) { return false; };
        custom = withDestination = c.get();
        command = std::move(c);
        break;
    }
    }

    command->Name = QString::fromUtf8(row.name);
    command->Nombre = row.nombre;
    command->UpdateDisplay = row.updateDisplay;
    command->UpdateFile = row.updateFile;
    command->ShowProgress = row.showProgress;
    // Every command starts with NbPasses at 0, whatever its kind.
    command->NbPasses = 0;
    if (row.startMessage)
        command->StartMessage = QString::fromUtf8(row.startMessage);
    if (row.errorMessage)
        command->ErrorMessage = QString::fromUtf8(row.errorMessage);

    if (row.fileCondition) {
        // An entry that is not a video is disabled, and it is shown unless the row hides disabled
        // commands. For a video, the row's handler decides; with hiddenWhenDisabled, visibility
        // then follows enabled, so enabled false means hidden.
        custom->OnFileCondition = [this, condition = row.fileCondition,
                                   hidden = row.hiddenWhenDisabled](const EngineEntryPtr &e,
                                                                    bool &visible, bool &enabled) {
            const auto video = AsVideo(e);
            if (!video) {
                enabled = false;
                visible = !hidden;
                return;
            }
            (this->*condition)(*video, visible, enabled);
            if (hidden)
                visible = enabled;
        };
    }
    if (row.filePasses)
        custom->OnFilePasses = [this, passes = row.filePasses](
                                   const EngineEntryPtr &e, const QStringList &p,
                                   TCommandEngine &ce) { return (this->*passes)(e, p, ce); };
    if (row.commandConfirmation)
        custom->OnCommandConFirmation = [this, confirmation =
                                                   row.commandConfirmation](TCommandEngine &ce) {
            return (this->*confirmation)(ce);
        };
    if (row.commandCondition)
        custom->OnCommandCondition = [this, condition = row.commandCondition](TCommandEngine &) {
            return (this->*condition)();
        };
    if (row.confirmation) {
        // standardFileVerification: every file is asked.
        custom->OnFileVerification = [](const EngineEntryPtr &, const QStringList &,
                                        TCommandEngine &, int) { return false; };
        custom->OnFileConFirmation =
            [this, confirmation = row.confirmation](const EngineEntryPtr &e, const QStringList &p,
                                                    TCommandEngine &, int) {
                const auto video = AsVideo(e);
                // An entry that is not a video gets an empty string instead of the row's question.
                return video ? (this->*confirmation)(*video, p) : QString();
            };
    }
    // With passes, "%1" in the ending takes the pass, at least 1. For an ending such as
    // "_scene_%1.avi", pass 0 or 1 gives "_scene_1.avi" and pass 3 gives "_scene_3.avi".
    if (withDestination && row.ending && row.filePasses)
        withDestination->OnDestination =
            [this, ending = QString::fromUtf8(row.ending)](const EngineEntryPtr &e,
                                                           const QStringList &, int pass) {
                return OutputPath(VideoOf(e), ending.arg(std::max(pass, 1)));
            };
    else if (withDestination && row.ending)
        withDestination->OnDestination = [this, ending = QString::fromUtf8(row.ending)](
                                             const EngineEntryPtr &e, const QStringList &, int) {
            return OutputPath(VideoOf(e), ending);
        };
    // A row's destination handler replaces any OnDestination made from an ending, since it is
    // assigned last.
    if (withDestination && row.destination)
        withDestination->OnDestination = [this, destination = row.destination](
                                             const EngineEntryPtr &e, const QStringList &p, int) {
            return (this->*destination)(VideoOf(e), p);
        };
    return command;
}

void TdmAction::ReleaseFromPreview(const QString &path)
{
    // Without a preview there is nothing to release. Otherwise the comparison with the preview's
    // full path and the closing both run on the GUI thread, where the preview is called.
    if (Preview == nullptr)
        return;
    runOnGui([&] {
        if (Preview->LoadedFile() == path)
            Preview->CloseGraph();
    });
}

QString TdmAction::OutputPath(const TaviFichier &entry, const QString &ending) const
{
    // The entry's path and the ending are passed on with the settings' SaveInSameFolder and
    // SaveFolder, which choose where the output goes.
    return MakeOutputPath(entry.Path(), ending, m_settings.SaveInSameFolder, m_settings.SaveFolder);
}

} // namespace vidora
