// The file and shell commands of the action data module: clearing the list,
// the trash, outside programs and the desktop's handlers for files, folders,
// web addresses and mail, and the entries' time offset.
#include "commands/dmaction.h"

#include "commands/dialogvalues.h"
#include "commands/dmaction_parts.h"
#include "files/avifichier.h"
#include "files/commandengine.h"
#include "platform/gui_thread.h"
#include "platform/shell/pathroutines.h"
#include "platform/shell/shellroutines.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QProcess>

namespace vidora {
namespace {

// The desktop took nothing to open `what` with ("the folder /videos"): the
// error box names it, where nothing else on the screen would show it.
void ReportNothingToOpen(TCommandEngine &ce, const QString &what)
{
    ce.Error(QStringLiteral("Nothing on this desktop could open %1.").arg(what),
             TErrorType::etError);
}

} // namespace

using namespace dmaction;

// True only when both the month and the day match the two constants; the year is never compared,
// so the same calendar day matches in every year.
bool IsAnniversary(const QDate &day)
{
    return day.month() == kAnniversaryMonth && day.day() == kAnniversaryDay;
}

// Returns whether the detached process could be started; the program is not waited for, so its
// exit code and output never reach the command.
bool TdmAction::StartProgram(const QString &program, const QStringList &arguments) const
{
    // The arguments reach the program as they are: no shell and no quoting.
    return QProcess::startDetached(program, arguments);
}

void TdmAction::ViderListeExecution(const EngineEntryPtr &, const QString &, const QStringList &,
                                    TCommandEngine &ce)
{
    // The whole removal runs in one call on the GUI thread, where the list lives, so the list is
    // emptied entry by entry before the command goes on.
    runOnGui([&] {
        IEngineList *list = ce.SourceFichierListbox;
        for (const EngineEntryPtr &entry : list->AllEntries())
            list->RemoveEntry(entry);
    });
}

void TdmAction::DossierParentExecution(const EngineEntryPtr &entry, const QString &,
                                       const QStringList &, TCommandEngine &ce)
{
    // The path is read once before the GUI call; the outcome comes back through `shown`, which the
    // lambda captures by reference and which is read only after runOnGui returns.
    const QString path = entry->FullPath();
    bool shown = false;
    runOnGui([&] { shown = ShowInExplorer(path); });
    // The report names the folder that holds the file, not the file: for /videos/a.avi it reads
    // "the folder /videos".
    if (!shown)
        ReportNothingToOpen(ce, QStringLiteral("the folder ") + QFileInfo(path).absolutePath());
}

void TdmAction::SupprimerFichierFileCondition(const TaviFichier &entry, bool &visible,
                                              bool &enabled) const
{
    visible = true;
    // A read-only entry keeps the command shown but disabled.
    enabled = !entry.ReadOnly();
}

QString TdmAction::SupprimerFichierFileConFirmation(const TaviFichier &entry,
                                                    const QStringList &) const
{
    return DeleteQuestion(entry.Path());
}

void TdmAction::SupprimerFichierExecution(const EngineEntryPtr &entry, const QString &,
                                          const QStringList &, TCommandEngine &ce)
{
    // A file that did not reach the trash stays in the list: the list shows
    // what is on the disk.
    if (!DeleteToRecycleBin(entry->FullPath())) {
        ce.Error(
            QStringLiteral("The file %1 could not be sent to the trash.").arg(entry->FullPath()),
            TErrorType::etError);
        return;
    }
    // The entry leaves the list only after the trash took its file; a refused file returned above
    // with an error instead.
    ce.RemoveFichier();
}

bool TdmAction::OpenFichierF3CommandCondition() const
{
    // An empty setting fails before any lookup on the disk; a setting that names a folder or
    // nothing that exists also makes the condition false.
    return !m_settings.FileF3.isEmpty() && QFileInfo(m_settings.FileF3).isFile();
}

bool TdmAction::OpenFichierF4CommandCondition() const
{
    return !m_settings.FileF4.isEmpty() && QFileInfo(m_settings.FileF4).isFile();
}

void TdmAction::OpenFichierF3Execution(const EngineEntryPtr &entry, const QString &,
                                       const QStringList &, TCommandEngine &)
{
    // The entry's full path is the program's only argument.
    StartProgram(m_settings.FileF3, {entry->FullPath()});
}

void TdmAction::OpenFichierF4Execution(const EngineEntryPtr &entry, const QString &,
                                       const QStringList &, TCommandEngine &)
{
    StartProgram(m_settings.FileF4, {entry->FullPath()});
}

void TdmAction::QuillmarkFileCondition(const TaviFichier &, bool &visible, bool &enabled) const
{
    visible = true;
    // Unlike the F3 and F4 conditions, the command always stays visible; only its enabling depends
    // on the configured program being an existing file.
    enabled = !m_settings.FileQuillmark.isEmpty() && QFileInfo(m_settings.FileQuillmark).isFile();
}

void TdmAction::QuillmarkExecution(const EngineEntryPtr &entry, const QString &,
                                   const QStringList &, TCommandEngine &)
{
    const QString path = entry->FullPath();
    // With LoadQuillmark set, the path goes as a single argument with the prefix "+F=", as in
    // "+F=/videos/a.avi"; otherwise it is passed bare.
    StartProgram(m_settings.FileQuillmark,
                 {m_settings.LoadQuillmark ? QStringLiteral("+F=") + path : path});
}

void TdmAction::DefaultPlayerExecution(const EngineEntryPtr &entry, const QString &,
                                       const QStringList &, TCommandEngine &ce)
{
    const QString path = entry->FullPath();
    bool opened = false;
    runOnGui([&] { opened = OpenFileWithDesktop(path); });
    if (!opened)
        ReportNothingToOpen(ce, QStringLiteral("the video ") + path);
}

void TdmAction::RiffHeaderExecution(const EngineEntryPtr &entry, const QString &,
                                    const QStringList &, TCommandEngine &)
{
    const QString path = entry->FullPath();
    // With no OnShowRiffAnalysis handler set, the command does nothing and reports nothing.
    runOnGui([&] {
        if (OnShowRiffAnalysis)
            OnShowRiffAnalysis(path);
    });
}

void TdmAction::DecalageHoraireExecution(const EngineEntryPtr &entry, const QString &,
                                         const QStringList &params, TCommandEngine &)
{
    // A call without parameters leaves the entry's offset as it is.
    if (params.isEmpty())
        return;
    // The value and its display text are worked out before the entry's class is checked; an entry
    // that is not a video returns below without an error.
    double offset = SafeStrToFloat(params.first());
    const QString text = FormatOffsetText(offset);
    const auto video = AsVideo(entry);
    if (!video)
        return;
    // The offset and its text are set together on the GUI thread, so the entry never shows one
    // without the other.
    runOnGui([&] { video->SetTimeOffset(offset, text); });
}

void TdmAction::VisitHomePageExecution(const EngineEntryPtr &, const QString &, const QStringList &,
                                       TCommandEngine &ce)
{
    bool opened = false;
    runOnGui([&] { opened = OpenURL(HomePageAddress); });
    if (!opened)
        ReportNothingToOpen(ce, QStringLiteral("the page ") + HomePageAddress);
}

bool TdmAction::VisitBlogCommandCondition() const
{
    // The comparison is exact, so only the code "En" shows the blog command; any other language
    // code, including "en", hides it.
    return Language == QLatin1String("En");
}

void TdmAction::VisitBlogExecution(const EngineEntryPtr &, const QString &, const QStringList &,
                                   TCommandEngine &ce)
{
    bool opened = false;
    runOnGui([&] { opened = OpenURL(kBlogAddress); });
    if (!opened)
        ReportNothingToOpen(ce, QStringLiteral("the page ") + kBlogAddress);
}

void TdmAction::SendMailExecution(const EngineEntryPtr &, const QString &, const QStringList &,
                                  TCommandEngine &ce)
{
    bool opened = false;
    runOnGui([&] {
        // The desktop's mail handler is only asked to open a new message with the recipient,
        // subject and greeting filled in; `opened` tells whether a handler took it, and nothing is
        // sent by this code.
        opened = SendMailTo(kContactAddress, QStringLiteral("About  ") + kProgramName,
                            QStringLiteral("Hello Vesk Tobrek,\r\n"));
    });
    if (!opened)
        ReportNothingToOpen(ce, QStringLiteral("a new e-mail to ") + kContactAddress);
}

bool TdmAction::AnniversaireCommandCondition() const
{
    // Today, when set, replaces the system date, so the condition can be checked against a chosen
    // day.
    return IsAnniversary(Today ? Today() : QDate::currentDate());
}

bool TdmAction::AnniversaireCommandConFirmation(TCommandEngine &ce) const
{
    // The command goes on only when the answer is mrYes; any other result of the question cancels
    // it.
    return ce.Confirm(QStringLiteral("It's today Vesk Tobrek's birthday. Do you want to send him "
                                     "a e-mail?"),
                      false) == TModalResult::mrYes;
}

void TdmAction::AnniversaireExecution(const EngineEntryPtr &, const QString &, const QStringList &,
                                      TCommandEngine &ce)
{
    bool opened = false;
    runOnGui([&] {
        opened = SendMailTo(kContactAddress, QStringLiteral("Happy birthday to Vesk Tobrek"),
                            QStringLiteral("Happy birthday from a user of %1 !").arg(kProgramName));
    });
    // A mail no handler took is reported like the other shell commands, naming the recipient.
    if (!opened)
        ReportNothingToOpen(ce, QStringLiteral("a new e-mail to ") + kContactAddress);
}

} // namespace vidora
