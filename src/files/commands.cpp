/*
 * Carries out the commands that the command engine applies to each file of its list, each with
 * optional per-file hooks for conditions, verification, confirmation and execution. The
 * verification or confirmation step computes a command's destination into m_destination, and
 * Execute later reads it, so for the same file that step must come before Execute. Each Execute
 * body except tCustomCmd's runs inside Guarded, which turns any exception into an engine error
 * built from ErrorMessage. ApplyUpdateFile then adds, replaces, renames, reloads or removes the
 * list entry, but only when the step was neither aborted nor failed. TGraphCmd runs a processing
 * graph and polls the engine for completion or abort, and its guard objects stop or abort the
 * graph and end the progress on every way out. TcmdList owns the commands and looks them up by
 * name.
 */
#include "files/commands.h"

#include "files/commandengine.h"
#include "platform/durablefile.h"
#include "platform/logging.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vidora {

namespace {

// The note added to a question asked for a run of two or more files.
const QString kCustomToAllNote = QStringLiteral(
    "Si vous répondez \"Oui à Tous\" ou \"Non à Tous\", alors plus aucune confirmation ne sera "
    "demandée.");
// These notes are appended to the overwrite and rename questions when two or more files are
// processed, since only then are "to all" answers offered.
const QString kOverwriteToAllNote =
    QStringLiteral("If you answer \"All\", then no more confirmation will be requested");
const QString kRenameToAllNote =
    QStringLiteral("If you answer \"All\", then no more confirmation will be requested.");

// A destination that cannot be made (its name too long for the file system,
// its folder missing or closed) fails the file before any of its work, not
// at the rename that ends it.
void RequireWritableDestination(const QString &destination)
{
    // Commands without a destination skip this check. OutputPathProblem returns an empty text when
    // the path can be made.
    if (destination.isEmpty())
        return;
    const QString problem = OutputPathProblem(destination);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
}

// Negative values become 0 and values above INT_MAX become INT_MAX. For example, 5e12 gives
// 2147483647.
int clampProgress(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Stops a graph handle on every way out of a run: Stop() only once the run
// has completed, Abort() otherwise, so an unfinished output never stays under
// its final name.
class GraphRunGuard
{
public:
    explicit GraphRunGuard(IGraphRun &graph) : m_graph(graph) {}
    // This runs when neither Stop nor Abort was called, for example when an exception leaves the
    // run early. A failed Abort is only logged, because a destructor may run during unwinding and
    // must not throw.
    ~GraphRunGuard()
    {
        if (m_done)
            return;
        try {
            m_graph.Abort();
        } catch (...) {
            qCWarning(lcFiles) << "a graph could not be aborted:" << CurrentExceptionText();
        }
    }
    GraphRunGuard(const GraphRunGuard &) = delete;
    GraphRunGuard &operator=(const GraphRunGuard &) = delete;

    // m_done is set before the call, so if Stop throws, the destructor does not follow it with an
    // Abort.
    void Stop()
    {
        m_done = true;
        m_graph.Stop();
    }
    void Abort()
    {
        m_done = true;
        m_graph.Abort();
    }

private:
    IGraphRun &m_graph;
    bool m_done = false;
};

// Ends the progress on every way out once it was started.
class ProgressScope
{
public:
    // The progress starts in the constructor, so the EndProgress in the destructor always pairs
    // with a StartProgress.
    ProgressScope(TCommandEngine &ce, int maximum) : m_ce(ce) { m_ce.StartProgress(maximum); }
    ~ProgressScope()
    {
        try {
            m_ce.EndProgress();
        } catch (...) {
            qCWarning(lcFiles) << "the progress could not be ended:" << CurrentExceptionText();
        }
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    TCommandEngine &m_ce;
};

} // namespace

// Replaces %s with text, %d with number and %% with a single %. Any other % sequence, and a
// trailing %, is copied as it stands. For example, "Pass %d of %s 100%%" with "a.avi" and 2 gives
// "Pass 2 of a.avi 100%".
QString FormatCmdText(const QString &format, const QString &text, int number)
{
    QString result;
    result.reserve(format.size() + text.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar code = format.at(i + 1);
            if (code == u's') {
                result += text;
                ++i;
                continue;
            }
            if (code == u'd') {
                result += QString::number(number);
                ++i;
                continue;
            }
            if (code == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// --- tAbstractCmd ----------------------------------------------------------

int tAbstractCmd::FilePasses(const EngineEntryPtr &, const QStringList &, TCommandEngine &)
{
    // Returns at least one pass, even when NbPasses is zero or negative.
    return std::max(1, NbPasses);
}

// --- tCustomCmd_np ---------------------------------------------------------

void tCustomCmd_np::Abort(TCommandEngine &ce)
{
    if (OnAbort)
        OnAbort(ce);
}

bool tCustomCmd_np::FileVerification(const EngineEntryPtr &entry, const QStringList &params,
                                     int pass, TCommandEngine &ce)
{
    // Without a hook, every file passes verification.
    return OnFileVerification ? OnFileVerification(entry, params, ce, pass) : true;
}

TModalResult tCustomCmd_np::FileConfirmation(const EngineEntryPtr &entry, const QStringList &params,
                                             int pass, TCommandEngine &ce)
{
    // Without a hook, every file is accepted as if the user had answered yes to all, and nothing
    // is asked.
    if (!OnFileConFirmation)
        return TModalResult::mrYesToAll;
    return Ask(ce, OnFileConFirmation(entry, params, ce, pass), kCustomToAllNote);
}

bool tCustomCmd_np::CommandCondition(TCommandEngine &ce)
{
    return OnCommandCondition ? OnCommandCondition(ce) : true;
}

bool tCustomCmd_np::CommandConfirmation(TCommandEngine &ce)
{
    return OnCommandConFirmation ? OnCommandConFirmation(ce) : true;
}

void tCustomCmd_np::FileCondition(const EngineEntryPtr &entry, bool &visible, bool &enabled)
{
    // Both flags default to true before the hook gets a chance to narrow them.
    visible = true;
    enabled = true;
    if (OnFileCondition)
        OnFileCondition(entry, visible, enabled);
}

int tCustomCmd_np::FilePasses(const EngineEntryPtr &entry, const QStringList &params,
                              TCommandEngine &ce)
{
    if (!OnFilePasses)
        return tAbstractCmd::FilePasses(entry, params, ce);
    int passes = 0;
    // If the hook throws, Guarded reports the error and passes stays 0. A negative count is raised
    // to 0.
    Guarded(entry, 1, ce, [&] { passes = std::max(0, OnFilePasses(entry, params, ce)); });
    return passes;
}

TModalResult tCustomCmd_np::Ask(TCommandEngine &ce, const QString &text, const QString &manyNote)
{
    // The "to all" note and choices are added only when two or more files are in the run.
    const bool many = ce.NbFichiers() >= 2;
    return ce.Confirm(many ? text + u'\n' + manyNote : text, many);
}

void tCustomCmd_np::SendStartMessage(const EngineEntryPtr &entry, int pass,
                                     TCommandEngine &ce) const
{
    // In StartMessage, %s stands for the file name and %d for the pass.
    if (!StartMessage.isEmpty())
        ce.Message(FormatCmdText(StartMessage, entry ? entry->FileName() : QString(), pass));
}

void tCustomCmd_np::Guarded(const EngineEntryPtr &entry, int pass, TCommandEngine &ce,
                            const std::function<void()> &work) const
{
    // The reason, when the failure gives one, follows the command's text on
    // a line of its own.
    const auto report = [&](const QString &reason) {
        // With no ErrorMessage, the failure is still caught but nothing is reported.
        if (ErrorMessage.isEmpty())
            return;
        // The error text names the full path, while the start message names only the file.
        QString text = FormatCmdText(ErrorMessage, entry ? entry->FullPath() : QString(), pass);
        if (!reason.isEmpty())
            text += u'\n' + reason;
        ce.Error(text, TErrorType::etError);
    };
    // The exception is swallowed after the report, so one failing file does not reach the caller.
    // The engine hears of it only through ce.Error.
    try {
        work();
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QString());
    }
}

// --- tCustomCmd, TFastcmd --------------------------------------------------

void tCustomCmd::Execute(const EngineEntryPtr &entry, const QStringList &params, int pass,
                         TCommandEngine &ce)
{
    // There is no start message and no Guarded here, so an exception from OnExecution reaches the
    // caller.
    if (OnExecution)
        OnExecution(entry, params, ce, pass);
}

void TFastcmd::Execute(const EngineEntryPtr &entry, const QStringList &params, int pass,
                       TCommandEngine &ce)
{
    SendStartMessage(entry, pass, ce);
    // The list update sits inside the guarded work, so it is skipped when OnExecution throws. For
    // this command, ufAdd, ufReplace and ufRename have no effect.
    Guarded(entry, pass, ce, [&] {
        if (OnExecution)
            OnExecution(entry, params, ce, pass);
        if (UpdateFile == TUpdateFile::ufRemove)
            ce.RemoveFichier();
        else if (UpdateFile == TUpdateFile::ufReload)
            ce.ReloadFichier();
    });
}

// --- TCmd_np, Tcmd ---------------------------------------------------------

bool TCmd_np::FileVerification(const EngineEntryPtr &entry, const QStringList &params, int pass,
                               TCommandEngine &)
{
    if (!OnDestination)
        return true;
    // Stores the destination for the confirmation and the Execute that follow. Returns false when
    // a file already exists there.
    m_destination = OnDestination(entry, params, pass);
    return !QFileInfo::exists(m_destination);
}

TModalResult TCmd_np::FileConfirmation(const EngineEntryPtr &, const QStringList &, int,
                                       TCommandEngine &ce)
{
    const QString question =
        QStringLiteral("Do you really want to delete the existing file ") + m_destination;
    // With several files, the overwrite question also offers an answer that applies to all of
    // them.
    if (ce.NbFichiers() >= 2)
        return ce.Confirm(question + u'?' + u'\n' + kOverwriteToAllNote, true);
    return ce.Confirm(question, false);
}

void TCmd_np::ApplyUpdateFile(TCommandEngine &ce, bool needDestination) const
{
    // An aborted or failed step leaves the list untouched.
    if (ce.Aborted() || ce.StepErrorType() != TErrorType::etNoError)
        return;
    // When needDestination is false, as the graph command passes, the destination-based updates
    // run even if m_destination is empty.
    const bool haveDestination = !needDestination || !m_destination.isEmpty();
    switch (UpdateFile) {
    case TUpdateFile::ufNone:
        break;
    case TUpdateFile::ufAdd:
        if (haveDestination)
            ce.AddFichier(m_destination);
        break;
    case TUpdateFile::ufRemove:
        ce.RemoveFichier();
        break;
    case TUpdateFile::ufReload:
        ce.ReloadFichier();
        break;
    case TUpdateFile::ufReplace:
        if (haveDestination)
            ce.ReplaceFichier(m_destination);
        break;
    case TUpdateFile::ufRename:
        if (haveDestination)
            ce.RenameFichier(m_destination);
        break;
    }
}

void Tcmd::Execute(const EngineEntryPtr &entry, const QStringList &params, int pass,
                   TCommandEngine &ce)
{
    SendStartMessage(entry, pass, ce);
    Guarded(entry, pass, ce, [&] {
        // The destination is checked before OnExecution, so nothing is written for a path that
        // cannot be made.
        RequireWritableDestination(m_destination);
        if (OnExecution)
            OnExecution(entry, m_destination, params, ce, pass);
        ApplyUpdateFile(ce, true);
    });
}

// --- TGraphCmd -------------------------------------------------------------

void TGraphCmd::Execute(const EngineEntryPtr &entry, const QStringList &params, int pass,
                        TCommandEngine &ce)
{
    // A command with no graph builder does nothing and sends no message.
    if (!OnBuildGraph)
        return;
    SendStartMessage(entry, pass, ce);
    Guarded(entry, pass, ce, [&] {
        // Duree and Debut start at zero on every run. A non-zero Duree present once OnBuildGraph
        // returns is kept instead of the graph's own Duration.
        Duree = 0;
        Debut = 0;
        // A completion left over from an earlier graph must not end this
        // one's wait.
        ce.ResetCmdEvent();
        RequireWritableDestination(m_destination);
        std::unique_ptr<IGraphRun> graph = OnBuildGraph(entry, m_destination, params, pass);
        // A file that gives no graph, or a graph with nothing to run (no
        // frame could be found), fails the command on that file: it is
        // reported, never a silent success.
        if (!graph)
            throw std::runtime_error("No processing graph could be built for this file.");
        {
            GraphRunGuard guard(*graph);
            if (Duree == 0)
                Duree = graph->Duration();
            if (Duree <= 0)
                throw std::runtime_error("The file holds no frame to process.");
            bool completed = false;
            bool failed = false;
            {
                // The duration is divided by 1024 to fit the int progress range. For example, a
                // Duree of 10,000,000 gives a maximum of 9765.
                ProgressScope progress(ce, clampProgress(Duree / 1024));
                graph->Run();
                while (!ce.Aborted()) {
                    // Progress is counted from Debut, so a run that starts partway into the file
                    // still begins near zero.
                    ce.SetProgress(clampProgress((graph->CurrentPosition() - Debut) / 1024));
                    // Each wait gives one slice of kWaitSliceMs, after which the progress is
                    // refreshed and ce.Aborted() is checked again. Any result other than signaled
                    // or error keeps the loop going.
                    const TWaitResult waited = ce.WaitCmdEvent(kWaitSliceMs);
                    if (waited == TWaitResult::wrSignaled) {
                        completed = true;
                        break;
                    }
                    if (waited == TWaitResult::wrError) {
                        failed = true;
                        break;
                    }
                }
            }
            // An abort that arrives with the completion still wins: the
            // output is discarded, whatever the graph finished.
            if (!completed || ce.Aborted()) {
                guard.Abort();
                // After the abort, a graph error is rethrown with its LastError text for Guarded
                // to report. A plain abort returns quietly.
                if (failed)
                    throw std::runtime_error(graph->LastError().toStdString());
                return; // aborted: nothing of this file reaches the list
            }
            // Throws when the graph failed while it stopped (its last
            // writes, the output's flush and rename): no list update then.
            guard.Stop();
        }
        // The list is updated only after a clean Stop and with the progress already ended.
        ApplyUpdateFile(ce, false);
    });
}

// --- TRenameCmd ------------------------------------------------------------

void TRenameCmd::ComputeDestination(const EngineEntryPtr &entry, const QStringList &params,
                                    int pass)
{
    if (OnDestination)
        m_destination = OnDestination(entry, params, pass);
}

bool TRenameCmd::FileVerification(const EngineEntryPtr &entry, const QStringList &params, int pass,
                                  TCommandEngine &ce)
{
    // The destination is recomputed both here and in confirmation, so either may run first. The
    // hook receives it ahead of the entry.
    ComputeDestination(entry, params, pass);
    return OnFileVerification ? OnFileVerification(m_destination, entry, params, ce, pass) : true;
}

TModalResult TRenameCmd::FileConfirmation(const EngineEntryPtr &entry, const QStringList &params,
                                          int pass, TCommandEngine &ce)
{
    ComputeDestination(entry, params, pass);
    // The question names only the file name of the entry, but the whole destination.
    const QString question = QStringLiteral("Do you want to rename ") +
                             (entry ? entry->FileName() : QString()) + QStringLiteral(" to ") +
                             m_destination + QStringLiteral(" ?");
    return Ask(ce, question, kRenameToAllNote);
}

void TRenameCmd::Execute(const EngineEntryPtr &entry, const QStringList &params, int pass,
                         TCommandEngine &ce)
{
    SendStartMessage(entry, pass, ce);
    Guarded(entry, pass, ce, [&] {
        if (OnExecution)
            OnExecution(entry, m_destination, params, ce, pass);
        // The rename happens only when the hook did not throw, a destination exists, and the step
        // was neither aborted nor failed.
        if (!m_destination.isEmpty() && !ce.Aborted() &&
            ce.StepErrorType() == TErrorType::etNoError)
            ce.RenameFichier(m_destination);
    });
}

// --- TcmdList --------------------------------------------------------------

tAbstractCmd &TcmdList::Add(std::unique_ptr<tAbstractCmd> command)
{
    // Takes ownership of the command. The returned reference stays valid while the list holds the
    // command, because the vector moves only the pointers.
    m_commands.push_back(std::move(command));
    return *m_commands.back();
}

tAbstractCmd *TcmdList::Find(const QString &name) const
{
    // Names are compared without regard to case. With duplicate names, the first one added wins,
    // and nullptr means no match.
    for (const auto &command : m_commands)
        if (command->Name.compare(name, Qt::CaseInsensitive) == 0)
            return command.get();
    return nullptr;
}

} // namespace vidora
