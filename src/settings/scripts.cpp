/*
 * Turns command-line arguments and script-file lines into entries (an action, a value, a mode) and
 * runs them in order on the GUI thread. ParseArgument and ParseScriptLine resolve names through
 * FindAction and lookUp; TSwitch::ParseArguments and TCustomScript::ParseScript fill m_entries,
 * and Run executes them. Run pumps the message loop before each entry and waits while
 * ScriptWaiting is set. File-scope counters, kept by RunScope, say whether an unattended run is
 * under way, so failures reported anywhere go to standard error and are counted. ExecuteFile keeps
 * m_running as a stack of script paths to refuse self-recursion and deep nesting.
 */
#include "settings/scripts.h"

#include "platform/shell/pathroutines.h"
#include "settings/inputfiles.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

namespace vidora {

namespace {

const QString kQuitName = QStringLiteral("quit");

// Any first character other than '+', '-' or '/' gives kModeNoPrefix, so the caller keeps the
// whole text as name or value.
std::uint8_t modeOfPrefix(QChar first)
{
    if (first == QLatin1Char('+'))
        return kModePlus;
    if (first == QLatin1Char('-'))
        return kModeMinus;
    if (first == QLatin1Char('/'))
        return kModeSlash;
    return kModeNoPrefix;
}

// Scans in list order and skips entries that are not TCustomSuperAction. Switch and Token are
// compared exactly, so callers must pass a lower-cased name.
TCustomSuperAction *lookUp(const QString &lowerName, const QList<QAction *> &actions)
{
    for (QAction *candidate : actions) {
        auto *action = qobject_cast<TCustomSuperAction *>(candidate);
        if (action == nullptr)
            continue;
        if (action->Switch() == lowerName || action->Token() == lowerName)
            return action;
    }
    return nullptr;
}

// The name and the value of "name=value" (the value empty without "=").
std::pair<QString, QString> splitAtEquals(const QString &text)
{
    // Splits at the first '=' only, so "a=b=c" gives the name "a" and the value "b=c".
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {text, QString()};
    return {text.left(equals), text.mid(equals + 1)};
}

// The unattended runs under way (nested runs count one each) and those of
// them that close the window at their end; GUI thread.
int g_unattendedRuns = 0;
int g_quittingRuns = 0;
int g_unattendedFailures = 0;

// Marks a run as under way for as long as it lives.
class RunScope
{
public:
    // Counters rather than flags let runs nest. With an unattended outer run (1) and an unattended
    // inner script (2), the inner run's end leaves 1, so UnattendedRun stays true.
    RunScope(bool unattended, bool quits) : m_unattended(unattended), m_quits(quits)
    {
        g_unattendedRuns += m_unattended ? 1 : 0;
        g_quittingRuns += m_quits ? 1 : 0;
    }
    ~RunScope()
    {
        g_unattendedRuns -= m_unattended ? 1 : 0;
        g_quittingRuns -= m_quits ? 1 : 0;
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    bool m_unattended;
    bool m_quits;
};

// What a run could not do: a failure of the run when it is unattended, else
// a note on standard error only.
void tellRefusal(const QString &text, bool unattended)
{
    if (unattended)
        TellUnattendedFailure(text);
    else
        TellOnStdErr(text);
}

} // namespace

bool UnattendedRun()
{
    return g_unattendedRuns > 0;
}

bool UnattendedRunQuits()
{
    return g_quittingRuns > 0;
}

void TellUnattendedFailure(const QString &text)
{
    // Trimming first keeps leading or trailing breaks from becoming ": ". Each remaining break
    // run, with the whitespace around it, becomes ": ", so "a\n  b\r\nc" turns into "a: b: c".
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\r\n]+\\s*"));
    QString line = text.trimmed();
    line.replace(lineBreaks, QStringLiteral(": "));
    TellOnStdErr(line);
    ++g_unattendedFailures;
}

int UnattendedFailures()
{
    return g_unattendedFailures;
}

void TSuperList::Clear()
{
    while (!m_entries.empty())
        m_entries.pop_back();
}

TCustomSuperAction *FindAction(const QString &name, const QList<QAction *> &actions, bool &quit)
{
    const QString lower = name.toLower();
    // "quit" is tested before emptiness and yields null with `quit` set, so callers tell it from
    // an unknown name by the flag alone.
    if (lower == kQuitName) {
        quit = true;
        return nullptr;
    }
    if (lower.isEmpty())
        return nullptr;
    return lookUp(lower, actions);
}

std::optional<TActionEx> ParseArgument(const QString &argument, const QList<QAction *> &actions,
                                       TCustomSuperAction *defaultAction, bool &quit)
{
    // An empty argument returns nothing without setting `quit`; ParseArguments then drops it
    // silently.
    if (argument.isEmpty())
        return std::nullopt;
    // The argument is used unchanged, prefix included, as the default action's value; with no
    // default action nothing results.
    const auto fileToOpen = [&]() -> std::optional<TActionEx> {
        if (defaultAction == nullptr)
            return std::nullopt;
        return TActionEx{defaultAction, argument, kModeNoPrefix, {}};
    };
    const std::uint8_t mode = modeOfPrefix(argument.front());
    if (mode == kModeNoPrefix)
        return fileToOpen();

    // Drops the one-character prefix: "+Volume=50" gives name "volume" and value "50".
    auto [name, value] = splitAtEquals(argument.mid(1));
    name = name.toLower();
    // "/home/u/a.avi" yields the name "home/u/a.avi", which holds '/', so it is a file. "/xyz"
    // naming no action is also a file, whereas "+xyz" yields nothing.
    if (mode == kModeSlash) {
        // A path such as /home/u/a.avi is a file, not a switch.
        const bool isSwitch = !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
                              (name == kQuitName || lookUp(name, actions) != nullptr);
        if (!isSwitch)
            return fileToOpen();
    }
    // "+=x" or a lone "-" has an empty name: the value (empty for "-") goes to the default action
    // with the prefix's mode.
    if (name.isEmpty()) {
        if (defaultAction == nullptr)
            return std::nullopt;
        return TActionEx{defaultAction, value, mode, {}};
    }
    TCustomSuperAction *action = FindAction(name, actions, quit);
    if (action == nullptr)
        return std::nullopt;
    return TActionEx{action, value, mode, {}};
}

std::optional<TActionEx> ParseScriptLine(const QString &line, const QList<QAction *> &actions,
                                         bool &quit)
{
    // Trimming comes before reading the prefix, so indentation does not hide it.
    const QString trimmed = TrimControlChars(line);
    if (trimmed.isEmpty())
        return std::nullopt;
    std::uint8_t mode = modeOfPrefix(trimmed.front());
    // Unlike ParseArgument, there is no path rule here: "/name" is always read as a switch.
    const auto [name, rawValue] = splitAtEquals(mode == kModeNoPrefix ? trimmed : trimmed.mid(1));
    TCustomSuperAction *action = FindAction(name, actions, quit);
    if (action == nullptr)
        return std::nullopt;
    QString value = rawValue;
    // Removes every double quote in the value, not just surrounding ones: a"b"c becomes abc.
    value.remove(QLatin1Char('"'));
    // "Mute=TRUE" on a toggle action becomes mode kModePlus with Param "TRUE". Any other value
    // keeps kModeNoPrefix.
    if (mode == kModeNoPrefix && qobject_cast<TtoggleAction *>(action) != nullptr) {
        const QString state = value.toLower();
        if (state == QLatin1String("true"))
            mode = kModePlus;
        else if (state == QLatin1String("false"))
            mode = kModeMinus;
        else if (state == QLatin1String("toggle"))
            mode = kModeSlash;
    }
    return TActionEx{action, value, mode, {}};
}

// ---------------------------------------------------------------- message loop

void QtMessageLoop::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMessageLoop::WaitForMessages()
{
    // Blocks until at least one event arrives, which is why Stop must call Wake.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtMessageLoop::Wake()
{
    // Without an application there is nothing to wake. Waking the dispatcher of the application's
    // thread is what makes WaitForMessages return.
    if (const QCoreApplication *app = QCoreApplication::instance()) {
        if (QAbstractEventDispatcher *dispatcher =
                QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
    }
}

// ---------------------------------------------------------------- TCustomScript

TCustomScript::TCustomScript(QObject *parent, std::shared_ptr<TMessageLoop> loop)
    : QObject(parent), m_loop(loop ? std::move(loop) : std::make_shared<QtMessageLoop>())
{}

bool TCustomScript::ExecuteFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A file that does not exist has no canonical path, so its absolute path serves. For an
    // existing file, two spellings of one path share one identity, which catches a script run
    // again under another relative path.
    const QString identity =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    if (m_running.contains(identity)) {
        tellRefusal(QStringLiteral("the script %1 is already running: it is not run again "
                                   "from within itself")
                        .arg(fileName),
                    UnattendedRun());
        return false;
    }
    // Checked after the duplicate test: with kMaxScriptNesting at 16, a 17th nested script is
    // refused.
    if (m_running.size() >= kMaxScriptNesting) {
        tellRefusal(QStringLiteral("the script %1 is not run: scripts run scripts more than %2 "
                                   "deep")
                        .arg(fileName)
                        .arg(kMaxScriptNesting),
                    UnattendedRun());
        return false;
    }
    const TTextRead read = ReadTextFile(fileName, kMaxScriptBytes);
    if (!read.text) {
        tellRefusal(QStringLiteral("cannot read the script %1").arg(read.error), UnattendedRun());
        return false;
    }
    // Ending pops this path on every return from here on, keeping m_running a true stack.
    m_running.append(identity);
    struct Ending
    {
        QStringList &running;
        ~Ending() { running.removeLast(); }
    } ending{m_running};
    m_scriptName = fileName;
    // Replaces this object's m_entries and m_quit. A nested ExecuteFile started by an action does
    // the same while the outer Run iterates its own copy.
    ParseScript(*read.text);
    m_scriptName.clear();
    Run();
    m_entries.Clear();
    return true;
}

void TCustomScript::ParseScript(const QString &text)
{
    m_entries.Clear();
    m_quit = false;
    const QString where = m_scriptName.isEmpty() ? QStringLiteral("the script")
                                                 : QStringLiteral("the script ") + m_scriptName;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // A few lines are told one by one; a text that is mostly not understood
    // does not flood the error stream.
    constexpr int kToldLines = 10;
    // Counts every unknown line, but only the first ten get their own message. Thirteen unknown
    // lines give ten messages plus "3 more lines".
    int unknown = 0;
    QStringList told;
    const QStringList lines = text.split(lineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool quit = false;
        if (std::optional<TActionEx> entry = ParseScriptLine(lines.at(i), actionlist, quit)) {
            m_entries.Add(std::move(*entry));
        } else if (!quit && !TrimControlChars(lines.at(i)).isEmpty() && ++unknown <= kToldLines) {
            told << QStringLiteral("unknown action \"%1\" in line %2 of %3")
                        .arg(TrimControlChars(lines.at(i)).left(200))
                        .arg(i + 1)
                        .arg(where);
        }
        // A "quit" on any line, not only the last, sets the flag.
        m_quit = m_quit || quit;
    }
    if (unknown > kToldLines)
        told << QStringLiteral("%1 more lines of %2 name no action")
                    .arg(unknown - kToldLines)
                    .arg(where);
    // Told once the whole script is read: one that ends with quit runs
    // unattended.
    for (const QString &line : std::as_const(told))
        tellRefusal(line, UnattendedRun() || m_quit);
}

void TCustomScript::Stop()
{
    // The flag is set before waking, so the woken wait at the loop's end sees it. The running
    // command is not interrupted.
    m_stop = true;
    m_loop->Wake();
}

void TCustomScript::Run()
{
    ScriptWaiting = false;
    m_stop = false;
    if (m_entries.Count() == 0)
        return;
    // Created only when there are entries. Command-line runs are always unattended; script runs
    // are unattended only when they quit.
    const RunScope scope(m_commandLine || m_quit, m_quit);
    // A copy: a message handled while waiting may parse or clear the list.
    const std::vector<TActionEx> entries = m_entries.entries();
    for (const TActionEx &entry : entries) {
        if (m_stop)
            break;
        ExecuteAllowed = true;
        m_loop->ProcessMessages();
        TCustomSuperAction *action = entry.Action;
        // A null action means the QPointer's object was deleted; such entries and disabled ones
        // are skipped. Only a still-existing action is reported, and only in an unattended run.
        if (action == nullptr || !action->isEnabled()) {
            // Unattended, an entry that could not run is a failure of the run.
            if (action != nullptr && UnattendedRun())
                TellUnattendedFailure(QStringLiteral("%1 (%2) was not run: it cannot be used now")
                                          .arg(action->Switch(), action->Token()));
            continue;
        }
        // Bare files "a b c" on the command line give ActionParams ["a","b","c"].
        ActionParams = QStringList{entry.Param} + entry.MoreParams;
        // A reported value problem does not stop the command from running.
        if (action->ValueProblem) {
            for (const QString &value : std::as_const(ActionParams)) {
                const QString problem = action->ValueProblem(value);
                if (!problem.isEmpty())
                    tellRefusal(QStringLiteral("%1 (%2) with the value \"%3\": %4")
                                    .arg(action->Switch(), action->Token(), value, problem),
                                UnattendedRun());
            }
        }
        switch (entry.Mode) {
        case kModePlus:
            action->SetChecked(false);
            break;
        case kModeMinus:
            action->SetChecked(true);
            break;
        case kModeSlash:
            action->SetChecked(action->Checked());
            break;
        default:
            break;
        }
        if (const TActionEvent command = action->CommandEvent())
            command(this);
        // A two-state action's command sets its final state itself.
        if (entry.Action && action->AutoCheck() && qobject_cast<TtoggleAction *>(action) == nullptr)
            action->SetChecked(!action->Checked());
        // The work the action started ends before the next entry starts.
        m_loop->ProcessMessages();
        // Waits until the action's work clears ScriptWaiting or Stop is called.
        while (!m_stop && ScriptWaiting)
            m_loop->WaitForMessages();
    }
    // Also reached after a Stop, so a quitting script closes the window even when stopped.
    if (m_quit && OnCloseMainWindow)
        OnCloseMainWindow();
}

// ---------------------------------------------------------------- TSwitch

TSwitch::TSwitch(QObject *parent, std::shared_ptr<TMessageLoop> loop)
    : TCustomScript(parent, std::move(loop))
{
    // Makes every command-line run unattended.
    m_commandLine = true;
    Arguments = QCoreApplication::arguments().mid(1);
    // Only a QGuiApplication reports activation; under a core application Activate must be called
    // directly.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        Activate();
                });
    }
}

void TSwitch::ParseArguments(const QStringList &arguments)
{
    m_entries.Clear();
    m_quit = false;
    std::vector<TActionEx> entries;
    // True when the last kept entry was a bare file for DefaultAction. Dropped arguments leave it
    // unchanged, so "a.avi -bad b.avi" gives one entry holding both files.
    bool lastWasBare = false;
    for (const QString &argument : arguments) {
        bool quit = false;
        std::optional<TActionEx> entry = ParseArgument(argument, actionlist, DefaultAction, quit);
        m_quit = m_quit || quit;
        if (!entry) {
            // An unknown argument always counts as an unattended failure; an empty one is skipped
            // without a word.
            if (!quit && !argument.isEmpty())
                TellUnattendedFailure(QStringLiteral("unknown action \"%1\"").arg(argument));
            continue; // dropped arguments do not part the files around them
        }
        const bool bare = entry->Action == DefaultAction && entry->Mode == kModeNoPrefix;
        // "a.avi b.avi +mute c.avi" gives three entries: default [a.avi, b.avi], mute, and default
        // [c.avi].
        if (bare && lastWasBare)
            entries.back().MoreParams << entry->Param;
        else
            entries.push_back(std::move(*entry));
        lastWasBare = bare;
    }
    // Built in a local vector because TSuperList offers no way to append to an entry already
    // added.
    for (TActionEx &entry : entries)
        m_entries.Add(std::move(entry));
}

void TSwitch::Activate()
{
    // Runs on every activation, before the once-only guard.
    if (OnActivate)
        OnActivate();
    if (m_activated)
        return;
    // Set before Run, because Run handles messages and a re-activation during it must not run the
    // arguments again.
    m_activated = true;
    ParseArguments(Arguments);
    // Arguments that are all unknown, or only "quit", leave no entries: OnNoCommandLine runs and
    // the window is not closed.
    if (m_entries.Count() > 0)
        Run();
    else if (OnNoCommandLine)
        OnNoCommandLine();
    m_entries.Clear();
}

} // namespace vidora
