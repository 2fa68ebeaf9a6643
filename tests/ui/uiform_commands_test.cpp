// The main window's file commands offscreen: which actions and menus show
// for an empty list, the About panel and a listed file; a command run from
// the menu with its busy state, status texts and output; a preparation that
// pre-selects the file's codec and cancels; the error box; Esc in full
// screen; and scripts whose lines each wait for the work of the previous one,
// also when a command fails.
#include "ui/uiform.h"

#include "commands/dialogvalues.h"
#include "commands/dmaction.h"
#include "dvclipfile.h"
#include "files/commandengine.h"
#include "files/widgets/fichierlistbox.h"
#include "formats/fpsunit.h"
#include "listopening.h"
#include "platform/shell/shellroutines.h"
#include "scenes/officeexport.h"
#include "scenes/scenefile.h"
#include "support/dvfiles.h"
#include "support/isolatedhome.h"
#include "support/tools.h"
#include "ui/commandactions.h"
#include "ui/ubaseframe.h"
#include "ui/uvideframe.h"
#include "ui/valueforms.h"
#include "video/graphs/viewgraph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vidora;
using test::kEventWaitMs;
using test::OpenAndWait;

namespace {

// Runs ffprobe quietly with "csv=p=0" output, so each selected entry prints as a bare value, one
// stream per line. The stream codec query on a converted clip therefore reads
// "dvvideo\npcm_s16le". Surrounding whitespace is trimmed so the trailing newline does not spoil
// comparisons.
QString Probe(const QString &path, const QString &entries)
{
    const test::ToolResult r =
        test::runTool("ffprobe", {"-v", "error", "-show_entries", entries, "-of", "csv=p=0", path});
    return QString::fromUtf8(r.out).trimmed();
}

// A shown main window built for one test. Members are constructed in declaration order, so the
// isolated home exists before `settings` reads from it. The form is destroyed first, before the
// `viewdm` and `settings` it was given.
struct Window
{
    // `stored` runs on the settings kept before the window reads them.
    explicit Window(const std::function<void(Settings &)> &stored = {})
    {
        // Preferences are written in registry mode and saved before the form is made. A window can
        // then start from whatever `stored` set, for example a save folder or the inlay timing.
        Settings keep(SettingsEnvironment::forRunningProgram());
        keep.PreferencesMode = kPreferencesRegistry;
        if (stored)
            stored(keep);
        keep.SavePreferences();
        form = std::make_unique<TUIForm>(settings, viewdm);
        // The form starts with an empty argument list in Switch1.
        form->Switch1->Arguments.clear();
        form->show();
        // Later visibility and key checks depend on the window having been mapped, so construction
        // waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    ~Window()
    {
        // The window is closed explicitly. Its close handling then runs while settings and viewdm
        // are still alive, because they are destroyed only after `form`.
        if (form)
            form->close();
    }

    // Find throws std::out_of_range for a name the catalogue does not hold, so a misspelt action
    // fails loudly instead of returning null.
    QAction *Action(const char *name) const { return form->al().Find(QString::fromUtf8(name)); }
    // The pointer is dereferenced without a check; the form is expected to always hold a list
    // model.
    TFichierListModel &Model() const { return *form->Lframe->lf->ListModel(); }
    // Matches top-level menus by their visible text and reports the first match. An unknown title
    // records a non-fatal failure and returns false, so the test goes on.
    bool MenuShown(const QString &title) const
    {
        for (QAction *top : form->menuBar()->actions())
            if (top->text() == title)
                return top->isVisible();
        ADD_FAILURE() << "no menu " << title.toStdString();
        return false;
    }
    // A fatal assertion here only leaves this helper, not the calling test. Callers therefore go
    // on even when the opening failed.
    void Open(const QString &path)
    {
        ASSERT_TRUE(OpenAndWait(Model(), {path}));
        // The file counts as open once no script wait is pending and the form has an active file.
        // Only then do the actions reflect it.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !ScriptWaiting && form->ActiveFichier; }, kEventWaitMs));
    }
    // Selects every entry; the actions follow the selection.
    void SelectAll()
    {
        form->Lframe->lf->selectAll();
        // Counts are refreshed after the selection changes, just as the menu test does after
        // clearing the selection, so enablement is recomputed.
        Model().UpdateCounts();
    }
    void OpenAndSelectAll(const QString &path)
    {
        Open(path);
        SelectAll();
    }
    // A command counts as ended only when the engine is idle and no script wait is pending. The
    // default gives it a minute.
    bool WaitForCommandEnd(int ms = 60000)
    {
        return QTest::qWaitFor(
            [&] { return !form->Commands().Engine().IsRunning() && !ScriptWaiting; }, ms);
    }

    // Declared first so every path the settings and form use falls inside this home.
    test::IsolatedHome home;
    Settings settings{SettingsEnvironment::forRunningProgram()};
    Tviewdm viewdm;
    std::unique_ptr<TUIForm> form;
};

// Runs `answer` on the first modal dialog that shows.
void OnModal(std::function<void(QWidget *)> answer)
{
    // Polls every 20 ms for an active modal widget. It must be armed before the call that opens
    // the modal, because that call blocks in the dialog's own event loop, where this timer still
    // fires. On the first modal it stops and schedules its own deletion before running `answer`,
    // so a second dialog is left unanswered.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

} // namespace

// Checks what an empty list and the About panel leave visible.
TEST(UIFormCommands, EmptyListShowsOnlyPermanentAndOpenActionsAboutOnlyPermanentOnes)
{
    Window w;
    // Quit, About, the home page and the two open actions are usable with no file listed.
    for (const char *name :
         {"saQuitter", "taApropos", "ccVisitHomepage", "saOuvrirFichiers", "saOuvrirunDossier"})
        EXPECT_TRUE(w.Action(name)->isVisible() && w.Action(name)->isEnabled()) << name;
    // Actions that need a file are both hidden and disabled, not merely greyed.
    for (const char *name : {"ccConvertirDV2", "saPlayStop", "saOrdreAlpha", "saViderListe",
                             "ccRenommer", "taEditerScenes"})
        EXPECT_FALSE(w.Action(name)->isVisible() || w.Action(name)->isEnabled()) << name;
    // A menu with no entry left disappears.
    for (const char *title : {"Video", "Rename", "Convert", "Inlay", "Scenes"})
        EXPECT_FALSE(w.MenuShown(QString::fromUtf8(title))) << title;
    EXPECT_TRUE(w.MenuShown(QStringLiteral("Files")));
    EXPECT_TRUE(w.MenuShown(QStringLiteral("?")));

    // Opening About hides the open actions but keeps quit and About itself. The second trigger
    // closes the panel and brings them back.
    w.Action("taApropos")->trigger();
    EXPECT_FALSE(w.Action("saOuvrirFichiers")->isVisible());
    EXPECT_TRUE(w.Action("saQuitter")->isVisible());
    EXPECT_TRUE(w.Action("taApropos")->isVisible());
    w.Action("taApropos")->trigger();
    EXPECT_TRUE(w.Action("saOuvrirFichiers")->isVisible());
}

TEST(UIFormCommands, AListedClipEnablesItsCommandsForTheSelectionAndRunsOneFromTheMenu)
{
    Window w;
    QTemporaryDir dir;
    // A 25-frame type-1 DV clip.
    const QString path = test::WriteDvClip(dir.path(), 25);
    ASSERT_FALSE(path.isEmpty());
    w.Open(path);
    EXPECT_TRUE(w.MenuShown(QStringLiteral("Convert")));
    QAction *toType2 = w.Action("ccConvertirDV2");
    // With nothing selected the conversion stays visible but disabled, showing that enablement
    // follows the selection rather than the list.
    w.Model().selectionModel()->clearSelection();
    w.Model().UpdateCounts();
    EXPECT_TRUE(toType2->isVisible());
    EXPECT_FALSE(toType2->isEnabled()) << "nothing is selected";
    w.SelectAll();
    EXPECT_TRUE(toType2->isEnabled());
    EXPECT_FALSE(w.Action("ccConvertirDV1")->isEnabled()) << "the clip is of type 1 already";
    EXPECT_TRUE(w.Action("ccDossierParent")->isEnabled());

    QStringList messages;
    // Wraps the engine's message handler and calls the previous one first. The status panel is
    // then already updated when the check below compares it with the message.
    const auto oldMessage = w.form->Commands().Engine().OnMessageCommand;
    w.form->Commands().Engine().OnMessageCommand = [&](const QString &text) {
        messages << text;
        oldMessage(text);
        EXPECT_EQ(w.form->StatusPanel->text(), text);
    };
    toType2->trigger();
    // The busy state a script waits on is set before the action returns.
    EXPECT_TRUE(ScriptWaiting);
    EXPECT_TRUE(w.form->Commands().Engine().IsRunning());
    ASSERT_TRUE(w.WaitForCommandEnd());
    // Exactly one message for the one selected file.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Converting clip.avi in type 2")});
    EXPECT_TRUE(w.form->CommandMessage.isEmpty());
    // At the end the status is back to "Ready", the command message is cleared and the gauge is
    // hidden.
    EXPECT_EQ(w.form->StatusPanel->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(w.form->BaseFrame->Gauge1->isVisible());

    // The output is named after the source with "_type2" and written beside it.
    const QString output = dir.filePath(QStringLiteral("clip_type2.avi"));
    EXPECT_EQ(Probe(output, QStringLiteral("stream=codec_name")),
              QStringLiteral("dvvideo\npcm_s16le"));
    // The converted file is added to the list, so it holds 2 entries.
    EXPECT_EQ(w.Model().Count(), 2) << "the output joins the list";
}

TEST(UIFormCommands, TheCodecDialogStartsFromTheFileCodecAndCancellingRunsNothing)
{
    Window w;
    QTemporaryDir dir;
    // A type-2 file: the list shows its video stream's own code.
    ASSERT_FALSE(test::ffmpegRawDv(dir.path(), test::DvClip{}).isEmpty());
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(test::ffmpegDvType2Avi(dir.filePath(QStringLiteral("rawpal-3.dv")), path));
    ASSERT_TRUE(WriteAviCodec(path, StrToFourCC(QStringLiteral("CDVC"))));
    w.OpenAndSelectAll(path);
    ASSERT_TRUE(w.Action("ccModifierCodec")->isEnabled());

    // Start values contrary to the expected ones, so a handler that never ran fails the checks.
    int choice = -1;
    bool editEnabled = true;
    OnModal([&](QWidget *modal) {
        auto *codec = qobject_cast<TCodecForm *>(modal);
        ASSERT_NE(codec, nullptr);
        choice = codec->rgCodec->checkedId();
        editEnabled = codec->le->isEnabled();
        // Cancelling from inside the modal makes Execute return.
        codec->CancelBtn->click();
    });
    // The catalogue's action is cast to its command-action type. A cancelled dialog makes Execute
    // return false.
    EXPECT_FALSE(static_cast<TCustomSuperAction *>(w.Action("ccModifierCodec"))->Execute());
    EXPECT_EQ(choice, int(TCodecChoice::Cdvc)) << "case aside";
    EXPECT_FALSE(editEnabled);
    // No parameters were prepared, the engine never started and no script wait was left behind.
    EXPECT_TRUE(ActionParams.isEmpty());
    EXPECT_FALSE(w.form->Commands().Engine().IsRunning());
    EXPECT_FALSE(ScriptWaiting);
}

TEST(UIFormCommands, AnErrorShowsTheCommandTextAndWhatBecomesOfTheWork)
{
    Window w;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Reads the box's text, icon and button count before clicking Ok, which lets ShowError return.
    OnModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    // The "all" error kind adds "The command will be aborted." below the message. A per-file
    // failure in a script instead ends with "The current file has been aborted."
    w.form->Commands().ShowError(
        QStringLiteral("An error occured while converting /v/a.avi in Pal"),
        TErrorType::etAllError);
    EXPECT_EQ(text, QStringLiteral("An error occured while converting /v/a.avi in Pal\n"
                                   "The command will be aborted."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
}

// Esc while in full screen.
TEST(UIFormCommands, EscapeInFullScreenOnlyLeavesFullScreen)
{
    Window w;
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 3);
    ASSERT_FALSE(path.isEmpty());
    auto *fullscreen = static_cast<TtoggleAction *>(w.Action("taFullscreen"));
    int left = 0;
    // Stands in for leaving full screen: it counts its runs and unchecks the action, so no
    // backdrop widget is needed.
    fullscreen->OnTrueExecute = [&](QObject *) {
        ++left;
        fullscreen->SetChecked(false);
    };
    fullscreen->SetChecked(true);
    // An opening under way is not aborted by the Esc that leaves full screen.
    QSignalSpy ended(&w.Model(), &TFichierListModel::openEnd);
    w.Model().OpenFichiers({path});
    // The interrupt action, the one Esc runs.
    w.Action("saInterrompre")->trigger();
    EXPECT_EQ(left, 1);
    // Either openEnd already came or it arrives within the wait.
    ASSERT_TRUE(!ended.isEmpty() || ended.wait(kEventWaitMs));
    // The clip was listed, so the opening ran to its end instead of being aborted.
    EXPECT_EQ(w.Model().Count(), 1);
}

TEST(UIFormCommands, AScriptRunsEachLineAfterThePreviousWorkEnded)
{
    // Subtitles on every frame.
    Window w([](Settings &s) { s.Incrust.When = 0; });
    // Set on the live settings after construction, unlike the timing, which goes through stored
    // preferences.
    w.settings.Incrust.Line1 = QStringLiteral("%D1");
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 50);
    ASSERT_FALSE(path.isEmpty());
    const QString script = dir.filePath(QStringLiteral("run.txt"));
    // CRLF line ends. The lines open the clip selected, convert it to 16x9, write subtitles, make
    // scenes at a 1 interval, then quit.
    test::writeFileBytes(script, QStringLiteral("selectwhenopen=true\r\n"
                                                "openfiles=%1\r\n"
                                                "convert16x9\r\n"
                                                "createsrt\r\n"
                                                "createscnbyinterval=1\r\n"
                                                "quit\r\n")
                                     .arg(path)
                                     .toUtf8());
    // ExecuteFile returns only after every line, quit included, has been handled, so the window is
    // already hidden.
    EXPECT_TRUE(w.form->script1->ExecuteFile(script));
    EXPECT_FALSE(w.form->isVisible()) << "quit closes the window after the last line";

    const QString wide = dir.filePath(QStringLiteral("clip_16x9.avi"));
    const QString srt = dir.filePath(QStringLiteral("clip.srt"));
    const QString scn = dir.filePath(QStringLiteral("clip.scn"));
    // Only the first stream's line is compared: the video's display aspect.
    EXPECT_EQ(Probe(wide, QStringLiteral("stream=display_aspect_ratio")).section(u'\n', 0, 0),
              QStringLiteral("16:9"));
    EXPECT_EQ(Probe(srt, QStringLiteral("stream=codec_name")), QStringLiteral("subrip"));
    ASSERT_TRUE(QFileInfo::exists(scn)) << "the interval of the script line reached the command";
    // Each file was written after the one of the line before it was complete.
    EXPECT_LE(QFileInfo(wide).lastModified(), QFileInfo(srt).lastModified());
    EXPECT_LE(QFileInfo(srt).lastModified(), QFileInfo(scn).lastModified());
}

TEST(UIFormCommands, AFailingScriptedCommandIsShownAndTheScriptGoesOn)
{
    // No output can be written in the save folder.
    Window w([](Settings &s) {
        // Outputs go to a folder that cannot be written, so the conversion fails while subtitles
        // are still written next to the clip.
        s.SaveInSameFolder = false;
        s.SaveFolder = QStringLiteral("/proc/");
    });
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 10);
    ASSERT_FALSE(path.isEmpty());
    const QString script = dir.filePath(QStringLiteral("run.txt"));
    // LF line ends, unlike the CRLF script above.
    test::writeFileBytes(script, QStringLiteral("selectwhenopen=true\n"
                                                "openfiles=%1\n"
                                                "convert16x9\n"
                                                "createsrt\n")
                                     .arg(path)
                                     .toUtf8());
    // The script reports success even though one of its lines failed.
    EXPECT_TRUE(w.form->script1->ExecuteFile(script));

    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("clip.srt"))))
        << "the line after the failing one ran";
    // The box is found by its object name and is still open after the script returned, so it did
    // not block the remaining lines.
    auto *box = w.form->findChild<QMessageBox *>(QStringLiteral("CommandErrorBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("An error occured while converting ") + path +
                                       QStringLiteral(" to 16x9")))
        << box->text().toStdString();
    // The per-file failure text, not the "command will be aborted" one of the all-error kind.
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("\nThe current file has been aborted.")));
    EXPECT_FALSE(ScriptWaiting);
    EXPECT_EQ(w.form->StatusPanel->text(), QStringLiteral("Ready"));
}

namespace {

// What the desktop was asked to open while the stand-in refused everything.
struct RefusingDesktop
{
    // Declared before `scope`, so the list exists whenever the opener can be called and outlives
    // it.
    QList<QUrl> asked;
    DesktopOpenerScope scope{[this](const QUrl &url) {
        asked << url;
        // Returning false reports that nothing could open the URL.
        return false;
    }};
};

} // namespace

// A desktop with nothing to open a thing with: each command says so in a box
// that names the thing, where before nothing at all showed on the screen.
TEST(UIFormCommands, WhatTheDesktopCannotOpenIsNamedInABox)
{
    Window w;
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 5);
    ASSERT_FALSE(path.isEmpty());
    w.OpenAndSelectAll(path);
    RefusingDesktop desktop;
    // For each action: the thing the box must name and the one URL the desktop must be asked to
    // open.
    const struct
    {
        const char *action;
        QString named;
        QUrl asked;
    } cases[] = {
        {"ccDossierParent", QStringLiteral("the folder ") + dir.path(),
         QUrl::fromLocalFile(dir.path())},
        {"ccDefaultPlayer", QStringLiteral("the video ") + path, QUrl::fromLocalFile(path)},
        {"ccVisitHomepage", QStringLiteral("the page ") + HomePageAddress, QUrl(HomePageAddress)},
        {"ccVisitBlog", QStringLiteral("the page ") + kBlogAddress, QUrl(kBlogAddress)},
        {"ccSendMail", QStringLiteral("a new e-mail to ") + kContactAddress,
         MailToUrl(kContactAddress, QStringLiteral("About  Vidora"),
                   QStringLiteral("Hello Vesk Tobrek,\r\n"))},
    };
    // OnModal is armed again for each case, because each timer removes itself after the first
    // modal. Any modal that is not a message box is skipped, leaving `said` empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        desktop.asked.clear();
        QString said;
        OnModal([&said](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                said = box->text();
                box->accept();
            }
        });
        ASSERT_TRUE(w.Action(c.action)->isEnabled());
        w.Action(c.action)->trigger();
        // The box can come after the command ended, so its text is awaited separately.
        ASSERT_TRUE(w.WaitForCommandEnd());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 5000));
        // Only the first line is compared; anything below it is not checked.
        EXPECT_EQ(said.section(u'\n', 0, 0), QStringLiteral("Nothing on this desktop could open ") +
                                                 c.named + QStringLiteral("."));
        // Exactly one open request per command, with the expected URL.
        EXPECT_EQ(desktop.asked, QList<QUrl>{c.asked});
    }
}

// The same commands on a desktop that opens what it is given: no box.
TEST(UIFormCommands, WhatTheDesktopOpensNeedsNoBox)
{
    Window w;
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 5);
    ASSERT_FALSE(path.isEmpty());
    w.OpenAndSelectAll(path);
    QList<QUrl> asked;
    // Accepts every URL, so no command has a reason to show a box.
    DesktopOpenerScope desktop([&asked](const QUrl &url) {
        asked << url;
        return true;
    });
    for (const char *action :
         {"ccDossierParent", "ccDefaultPlayer", "ccVisitHomepage", "ccVisitBlog", "ccSendMail"}) {
        w.Action(action)->trigger();
        ASSERT_TRUE(w.WaitForCommandEnd()) << action;
    }
    // Lets queued open requests arrive before they are counted.
    QTest::qWait(50);
    // One request for each of the five commands.
    EXPECT_EQ(asked.size(), 5);
    // The error box is never created, not just hidden.
    EXPECT_EQ(w.form->findChild<QMessageBox *>(QStringLiteral("CommandErrorBox")), nullptr);
}

#ifdef VIDORA_OFFICE_HELPER_PATH
// The office export: while the office starts and writes (some twenty seconds
// the first time), the status shows the command and the gauge that it runs;
// at its end the status says what was written, and a desktop that cannot
// open the document says so in a box.
TEST(UIFormCommands, AnOfficeExportShowsItRunsThenWhatItWrote)
{
    // Skipped when no office program is found.
    if (FindOfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The helper the tests built, for this test only.
    struct HelperScope
    {
        // Captured by the member initialiser before the constructor sets the variable. A null
        // value means it was unset, and it is unset again on exit.
        QByteArray before = qgetenv("VIDORA_OFFICE_HELPER");
        HelperScope() { qputenv("VIDORA_OFFICE_HELPER", VIDORA_OFFICE_HELPER_PATH); }
        ~HelperScope()
        {
            if (before.isNull())
                qunsetenv("VIDORA_OFFICE_HELPER");
            else
                qputenv("VIDORA_OFFICE_HELPER", before);
        }
    } helper;
    Window w;
    QTemporaryDir dir;
    const QString path = test::WriteDvClip(dir.path(), 10);
    ASSERT_FALSE(path.isEmpty());
    {
        // Two scenes, frames 0 to 5 and 5 to 10. The writer is scoped so it is closed before the
        // window opens the clip.
        TwriteScene writer(path);
        writer.AddScene(TSceneClass(0, 5, TSceneContext{}));
        writer.AddScene(TSceneClass(5, 10, TSceneContext{}));
        ASSERT_TRUE(writer.Close());
    }
    w.OpenAndSelectAll(path);
    RefusingDesktop desktop;
    QString said;
    OnModal([&said](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            said = box->text();
            box->accept();
        }
    });
    // What the window shows while the office works, sampled as the user sees it.
    bool busyShown = false;
    QTimer watch;
    // Counts the command as shown busy only when the gauge is visible with maximum 0 and the
    // status names the export at the same sample.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QProgressBar *gauge = w.form->BaseFrame->Gauge1;
        if (gauge->isVisible() && gauge->maximum() == 0 &&
            w.form->StatusPanel->text() ==
                QStringLiteral("Exporting the scenes of clip.avi to OOo.Calc"))
            busyShown = true;
    });
    watch.start(50);
    ASSERT_TRUE(w.Action("ccExporterScenesCalc")->isEnabled());
    w.Action("ccExporterScenesCalc")->trigger();
    // Allows three minutes for the office's first start. The watcher is stopped before the
    // assertion so it samples nothing after the end.
    const bool ended = w.WaitForCommandEnd(180000);
    watch.stop();
    ASSERT_TRUE(ended);
    const QString out = dir.filePath(QStringLiteral("clip.ods"));
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_TRUE(busyShown);
    // Afterwards the gauge is hidden and the status names the written .ods file.
    EXPECT_FALSE(w.form->BaseFrame->Gauge1->isVisible());
    EXPECT_EQ(w.form->StatusPanel->text(),
              QStringLiteral("The scenes of clip.avi were written to ") + out);
    // Opening the document goes through the refusing desktop, so a box must name it and it must be
    // the only request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 5000));
    EXPECT_EQ(said.section(u'\n', 0, 0),
              QStringLiteral("Nothing on this desktop could open the document ") + out +
                  QStringLiteral("."));
    EXPECT_EQ(desktop.asked, QList<QUrl>{QUrl::fromLocalFile(out)});
}
#endif
