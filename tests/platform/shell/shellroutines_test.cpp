/*
 * Checks the shell routines against a throwaway home: moving files to the desktop trash with their
 * info files, forcing deletion of read-only files, building folder, mail and web URLs, and
 * writing, removing and querying desktop entries. Most tests first build an IsolatedHome, so the
 * home, data and config folders they read lie inside a temporary folder and are restored
 * afterwards. Two external programs are run, update-desktop-database and the lookup program named
 * by VIDORA_DESKTOP_LOOKUP, and the lookup's output lines are matched whole.
 */
#include "platform/shell/shellroutines.h"

#include "support/isolatedhome.h"
#include "support/tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vidora::test::IsolatedHome;
using vidora::test::readFileBytes;
using vidora::test::writeFileBytes;

// The trash only stays in the temporary folder when the file lies on the
// same file system as the isolated home; both live in the same QTemporaryDir.
TEST(DeleteToRecycleBin, MovesTheFileAndWritesItsInfo)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    // Both files share one name in different folders, so the second one cannot keep that name in
    // the trash.
    const QString first = home.root() + QStringLiteral("/a/clip été.avi");
    const QString second = home.root() + QStringLiteral("/b/clip été.avi");
    ASSERT_TRUE(QDir(home.root()).mkpath(QStringLiteral("a")));
    ASSERT_TRUE(QDir(home.root()).mkpath(QStringLiteral("b")));
    writeFileBytes(first, "first");
    writeFileBytes(second, "second");

    ASSERT_TRUE(vidora::DeleteToRecycleBin(first));
    ASSERT_TRUE(vidora::DeleteToRecycleBin(second));

    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    const QString trash = home.dataHome() + QStringLiteral("/Trash");
    EXPECT_EQ(readFileBytes(trash + QStringLiteral("/files/clip été.avi")), "first");
    // The second file's trash name gets ".1" before its extension, and its info file is named
    // after that trash name rather than the original.
    EXPECT_EQ(readFileBytes(trash + QStringLiteral("/files/clip été.1.avi")), "second");
    const QByteArray info = readFileBytes(trash + QStringLiteral("/info/clip été.1.avi.trashinfo"));
    const QList<QByteArray> lines = info.split('\n');
    ASSERT_GE(lines.size(), 3) << info.constData();
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The original path is percent-encoded with "/" left as is, so the space and the accented
    // letters appear encoded.
    EXPECT_EQ(lines[1], "Path=" + QUrl::toPercentEncoding(second, "/"));
    EXPECT_TRUE(lines[2].startsWith("DeletionDate=")) << info.constData();
    // 13 is the length of "DeletionDate=", so mid(13) is the date alone, which must parse as an
    // ISO date.
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate).isValid())
        << info.constData();
    // The first file's info keeps the unnumbered name.
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/clip été.avi.trashinfo")));
}

// An account whose data folder was never made: the trash is made as the
// desktop makes it, every missing folder private, and the file goes there.
TEST(DeleteToRecycleBin, MakesTheHomeTrashAndItsMissingParents)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    // Removing ~/.local takes away the data folder and every parent the trash needs below the
    // home.
    ASSERT_TRUE(QDir(home.home() + QStringLiteral("/.local")).removeRecursively());
    qunsetenv("XDG_DATA_HOME"); // the home's own ~/.local/share; restored by `home`
    const QString file = home.root() + QStringLiteral("/clip.avi");
    writeFileBytes(file, "DV data");

    ASSERT_TRUE(vidora::DeleteToRecycleBin(file));

    EXPECT_FALSE(QFileInfo::exists(file));
    // With XDG_DATA_HOME unset, the trash is expected under the home's own .local/share.
    const QString trash = home.home() + QStringLiteral("/.local/share/Trash");
    EXPECT_EQ(readFileBytes(trash + QStringLiteral("/files/clip.avi")), "DV data");
    EXPECT_TRUE(readFileBytes(trash + QStringLiteral("/info/clip.avi.trashinfo"))
                    .startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(file, "/") + '\n'));
    for (const char *folder : {"/.local", "/.local/share", "/.local/share/Trash",
                               "/.local/share/Trash/files", "/.local/share/Trash/info"}) {
        // lstat does not follow a link, so a link in place of a folder fails the directory check;
        // masking with 07777 also keeps the setuid, setgid and sticky bits, so only exactly 0700
        // passes.
        struct stat status = {};
        const QByteArray name = QFile::encodeName(home.home() + QLatin1String(folder));
        ASSERT_EQ(::lstat(name.constData(), &status), 0) << folder;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
}

TEST(DeleteToRecycleBin, ReportsFailureAndNeverDeletesInstead)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    // A missing file and an empty path both report failure.
    EXPECT_FALSE(vidora::DeleteToRecycleBin(home.root() + QStringLiteral("/missing.avi")));
    EXPECT_FALSE(vidora::DeleteToRecycleBin(QString()));

    // A file where the trash folder should be: the trash cannot be made.
    writeFileBytes(home.dataHome() + QStringLiteral("/Trash"), "not a folder");
    const QString file = home.root() + QStringLiteral("/clip.avi");
    writeFileBytes(file, "DV data");
    EXPECT_FALSE(vidora::DeleteToRecycleBin(file));
    // When the trash cannot be made, the file stays in place with its contents.
    EXPECT_EQ(readFileBytes(file), "DV data");
    // Nothing was made in its place beside the file or in the working folder.
    EXPECT_EQ(QDir(home.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("clip.avi"), QStringLiteral("home")}));
    // These relative paths look in the process's working folder, not in the home.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("files")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("info")));
}

TEST(ForceDeleteFile, DeletesReadOnlyFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("locked.avi"));
    writeFileBytes(file, "x");
    // Only the owner's read bit is left, so the owner cannot write the file.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    EXPECT_TRUE(vidora::ForceDeleteFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));

    EXPECT_FALSE(vidora::ForceDeleteFile(dir.filePath(QStringLiteral("missing.avi"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A folder is refused and left in place.
    EXPECT_FALSE(vidora::ForceDeleteFile(dir.filePath(QStringLiteral("folder"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());

    // A link goes; its target and the target's permissions stay.
    const QString target = dir.filePath(QStringLiteral("target.avi"));
    const QString link = dir.filePath(QStringLiteral("link.avi"));
    writeFileBytes(target, "y");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(vidora::ForceDeleteFile(link));
    // QFileInfo::exists follows a link to its target, which still exists, so the removal of the
    // link itself is checked with isSymLink.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    // The target still lacks the owner's write bit, so deleting the link changed no permissions
    // through it.
    EXPECT_EQ(QFile::permissions(target) & QFileDevice::WriteOwner, 0);
}

TEST(ShowInExplorer, AsksForTheFileAndFallsBackToItsFolder)
{
    // The file itself is named as a file URL, with the space as %20 and "#" as %23 so it is not
    // read as a fragment.
    EXPECT_EQ(vidora::ShowItemsUris(QStringLiteral("/home/u/My Videos/clip #1.avi")),
              QStringList{QStringLiteral("file:///home/u/My%20Videos/clip%20%231.avi")});
    // The fallback is the path's parent folder as a local-file URL.
    EXPECT_EQ(vidora::ContainingFolderUrl(QStringLiteral("/home/u/My Videos/clip.avi")),
              QUrl::fromLocalFile(QStringLiteral("/home/u/My Videos")));
}

TEST(UserFolders, DocumentsAndVideosOfTheDesktop)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    // Without a user-dirs.dirs file the folders are the home's Documents and Videos.
    EXPECT_EQ(vidora::GetPersonalFolder(), home.home() + QStringLiteral("/Documents"));
    EXPECT_EQ(vidora::GetMyVideoFolder(), home.home() + QStringLiteral("/Videos"));

    // $HOME in the file's quoted values stands for the isolated home's path.
    writeFileBytes(home.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(vidora::GetPersonalFolder(), home.home() + QStringLiteral("/Dokumente"));
    EXPECT_EQ(vidora::GetMyVideoFolder(), home.home() + QStringLiteral("/Filme"));
}

TEST(GetWindowsVersionName, NamesTheSystemAndItsBuild)
{
    const QString name = vidora::GetWindowsVersionName();
    const qsizetype build = name.indexOf(QStringLiteral(" - build "));
    EXPECT_GT(build, 0) << name.toStdString();
    // " - build " is 9 characters, so a size above build + 9 means at least one character follows
    // it, and build > 0 means a system name comes before it.
    EXPECT_GT(name.size(), build + 9) << name.toStdString();
}

TEST(DesktopEntry, ExecArgumentIsQuotedAndEscaped)
{
    const struct
    {
        const char *argument;
        const char *expected;
    } cases[] = {
        {"/usr/bin/vidora", R"("/usr/bin/vidora")"},
        {"/opt/My Tools/vidora", R"("/opt/My Tools/vidora")"},
        // Quoting rule: \" \` \$ \\, then the string escape doubles every
        // backslash, then "%" is doubled.
        {"/opt/a\"b/v", R"("/opt/a\\"b/v")"},
        {"/opt/$x`y`/v", R"("/opt/\\$x\\`y\\`/v")"},
        {"/opt/a\\b/v", R"("/opt/a\\\\b/v")"},
        {"/opt/100%/v", R"("/opt/100%%/v")"},
    };
    // Traced for the backslash case: a\b quotes to a\\b, the string escape then doubles each
    // backslash to four, and the whole is wrapped in double quotes.
    for (const auto &c : cases)
        EXPECT_EQ(vidora::DesktopExecArgument(QString::fromUtf8(c.argument)),
                  QString::fromUtf8(c.expected))
            << c.argument;
}

TEST(DesktopEntry, SendToShortcutIsWrittenAndRemoved)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    const QString entry = home.dataHome() + QStringLiteral("/applications/vidora-sendto.desktop");
    // For the name Vidora the entry path is the data home's applications/vidora-sendto.desktop.
    EXPECT_EQ(vidora::SendToShortcutPath(QStringLiteral("Vidora")), entry);

    ASSERT_TRUE(vidora::CreateSendToShortcut(QStringLiteral("Vidora")));
    const QString text = QString::fromUtf8(readFileBytes(entry));
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Vidora")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment=Shortcut to Vidora")));
    // The Exec line is the running program's path as DesktopExecArgument quotes it, followed by %F
    // so it takes the files it is given.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Exec=") +
                       vidora::DesktopExecArgument(QCoreApplication::applicationFilePath()) +
                       QStringLiteral(" %F")))
        << text.toStdString();
    // The trailing semicolon shows the AVI type sits inside a semicolon-terminated list.
    EXPECT_TRUE(text.contains(QStringLiteral("video/x-msvideo;")));
    // Written whole: no temporary file is left beside it.
    EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/applications")).entryList(QDir::Files),
              QStringList{QStringLiteral("vidora-sendto.desktop")});

    // Removing an entry that is already gone still reports success.
    EXPECT_TRUE(vidora::RemoveSendToShortcut(QStringLiteral("Vidora")));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(vidora::RemoveSendToShortcut(QStringLiteral("Vidora")));
}

// The hidden entry that earlier versions wrote under the installed entry's
// name goes, at start and with each change of the setting; a user's own
// entry of that name stays.
TEST(DesktopEntry, TheEarlierSendToEntryGoesAndAUsersOwnEntryStays)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier = folder + QStringLiteral("/vidora.desktop");
    // An entry counts as the one to remove when its text equals what DesktopEntryText gives for
    // these arguments; the user's own entry below differs from it.
    const QByteArray written =
        vidora::DesktopEntryText(QStringLiteral("Vidora"), QStringLiteral("/opt/vidora"),
                                 QDir::homePath(), QStringLiteral("Shortcut to Vidora"))
            .toUtf8();
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Vidora\nExec=/opt/v %F\n";
    const struct
    {
        const char *what;
        QByteArray text;
        std::function<void()> run;
        bool stays;
    } cases[] = {
        {"at start, the earlier entry", written,
         [] { vidora::RemoveEarlierSendToShortcut(QStringLiteral("Vidora")); }, false},
        {"setting on, the earlier entry", written,
         [] { vidora::CreateSendToShortcut(QStringLiteral("Vidora")); }, false},
        {"setting off, the earlier entry", written,
         [] { vidora::RemoveSendToShortcut(QStringLiteral("Vidora")); }, false},
        {"at start, the user's own entry", own,
         [] { vidora::RemoveEarlierSendToShortcut(QStringLiteral("Vidora")); }, true},
        {"setting on, the user's own entry", own,
         [] { vidora::CreateSendToShortcut(QStringLiteral("Vidora")); }, true},
    };
    // Each case writes the entry afresh, so one case's removal does not carry into the next.
    for (const auto &c : cases) {
        writeFileBytes(earlier, c.text);
        c.run();
        EXPECT_EQ(QFileInfo::exists(earlier), c.stays) << c.what;
        if (c.stays) {
            // An entry that stays must also be unchanged byte for byte.
            EXPECT_EQ(readFileBytes(earlier), c.text) << c.what;
        }
    }
}

// With the program installed (its entry in the system's applications folder,
// which the package's installation indexes by MIME type) and the Send To
// entry in the user's folder, the desktop still shows the installed entry in
// its menu and offers it for every video type it opens: the user's entry must
// not hide it. Checked with GLib's own desktop-entry lookup.
TEST(DesktopEntry, SendToShortcutLeavesTheInstalledEntryInTheMenuAndOpenWith)
{
    IsolatedHome home;
    ASSERT_TRUE(home.isValid());
    const QString system = home.root() + QStringLiteral("/usr/share");
    const QString installed = system + QStringLiteral("/applications/vidora.desktop");
    ASSERT_TRUE(QDir().mkpath(system + QStringLiteral("/applications")));
    // The installed entry is a copy of the project's desktop entry, placed in a system data folder
    // made inside the temporary root.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIDORA_DESKTOP_ENTRY), installed));
    // update-desktop-database writes the MIME type index for that folder, which the open-with
    // lookup reads.
    const vidora::test::ToolResult indexed = vidora::test::runTool(
        QStringLiteral("update-desktop-database"), {system + QStringLiteral("/applications")});
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err.toStdString();
    // The installed entry's program, on the PATH as the package puts it.
    const QString bin = home.root() + QStringLiteral("/usr/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // An executable script is placed on the PATH under the program's name, so a lookup that checks
    // for the entry's program finds it.
    writeFileBytes(bin + QStringLiteral("/vidora"), "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/vidora"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ASSERT_TRUE(vidora::CreateSendToShortcut(QStringLiteral("Vidora")));

    const QStringList types{QStringLiteral("video/x-msvideo"), QStringLiteral("video/avi"),
                            QStringLiteral("video/vnd.avi"), QStringLiteral("video/x-dv")};
    QProcess lookup;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_DIRS names only the temporary system folder, so the installed entry found is the
    // copy; the rest of the environment is copied from this process, including what IsolatedHome
    // set.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), system);
    environment.insert(QStringLiteral("PATH"),
                       bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    lookup.setProcessEnvironment(environment);
    lookup.start(QStringLiteral(VIDORA_DESKTOP_LOOKUP), types);
    // The lookup gets up to 60000 ms, one minute, to finish.
    ASSERT_TRUE(lookup.waitForFinished(60000));
    ASSERT_EQ(lookup.exitCode(), 0) << lookup.readAllStandardError().toStdString();
    const QStringList found =
        QString::fromUtf8(lookup.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QString all = found.join(QLatin1Char('\n'));

    // Output lines are tab-separated: a menu line holds the desktop id and its file, an open line
    // the MIME type, the id and the file.
    EXPECT_TRUE(found.contains(QStringLiteral("menu\tvidora.desktop\t") + installed))
        << all.toStdString();
    // Every one of the four AVI and DV types must offer the installed entry, so the user's entry
    // hides it for none of them.
    for (const QString &type : types)
        EXPECT_TRUE(
            found.contains(QStringLiteral("open\t%1\tvidora.desktop\t%2").arg(type, installed)))
            << type.toStdString() << "\n"
            << all.toStdString();
    // The Send To entry itself stays out of the menu.
    EXPECT_FALSE(all.contains(QStringLiteral("menu\tvidora-sendto.desktop"))) << all.toStdString();
}

TEST(DesktopEntry, ShellLinkNamesItselfAfterItsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("sub/Player.desktop"));
    // The folder sub does not exist yet, so success means its missing parent is made; the entry's
    // Name is the file's base name, Player.
    ASSERT_TRUE(vidora::CreateShellLink(link, QStringLiteral("/opt/player/play"),
                                        QStringLiteral(" /work\\dir"), QStringLiteral("Plays")));
    const QString text = QString::fromUtf8(readFileBytes(link));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Player\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nComment=Plays\n")));
    // In the Path value the leading space becomes \s and the backslash is doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=\\s/work\\\\dir\n"))) << text.toStdString();
    // The program path is quoted in Exec and followed by %F.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/player/play\" %F\n")));

    // An empty program path is refused.
    EXPECT_FALSE(vidora::CreateShellLink(link, QString(), QString(), QString()));
    // A link that cannot be written: its folder is a file.
    writeFileBytes(dir.filePath(QStringLiteral("file")), "x");
    // Writing fails when a parent of the link's path is a plain file.
    EXPECT_FALSE(vidora::CreateShellLink(dir.filePath(QStringLiteral("file/a.desktop")),
                                         QStringLiteral("/bin/true"), QString(), QString()));
}

TEST(OpenURL, AddressesWithoutSchemeAreWebAddresses)
{
    const struct
    {
        const char *address;
        const char *expected;
    } cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {" www.example.org ", "http://www.example.org"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"/home/u/readme.txt", "file:///home/u/readme.txt"},
    };
    // Addresses are trimmed first; one without a scheme becomes an http address, one with a scheme
    // is kept as given, and an absolute path becomes a file URL.
    for (const auto &c : cases)
        EXPECT_EQ(vidora::AddressUrl(QString::fromUtf8(c.address)).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.expected))
            << c.address;
    // An empty address gives an invalid URL.
    EXPECT_FALSE(vidora::AddressUrl(QString()).isValid());
}

TEST(SendMailTo, PartsArePercentEncoded)
{
    const struct
    {
        const char *address;
        const char *subject;
        const char *body;
        const char *expected;
    } cases[] = {
        {"someone@example.org", "Vidora", "Hello",
         "mailto:someone@example.org?subject=Vidora&body=Hello"},
        {"someone@example.org", "Vidora 7.0.5", "a & b = c?",
         "mailto:someone@example.org?subject=Vidora%207.0.5&body=a%20%26%20b%20%3D%20c%3F"},
        {"someone@example.org", "#1 100%", "line 1\r\nline 2",
         "mailto:someone@example.org?subject=%231%20100%25&body=line%201%0D%0Aline%202"},
        {"someone@example.org", "", "", "mailto:someone@example.org?subject=&body="},
        {"someone@example.org", "été", "",
         "mailto:someone@example.org?subject=%C3%A9t%C3%A9&body="},
    };
    for (const auto &c : cases) {
        // Empty subject and body still produce both keys, each with an empty value.
        const QUrl url = vidora::MailToUrl(QString::fromUtf8(c.address),
                                           QString::fromUtf8(c.subject), QString::fromUtf8(c.body));
        EXPECT_TRUE(url.isValid()) << c.expected;
        // Spaces come out as %20 rather than +, and &, =, ?, #, % and CR LF are percent-encoded so
        // they cannot split the query; non-ASCII text is encoded as its UTF-8 bytes.
        EXPECT_EQ(url.toEncoded(), QByteArray(c.expected));
        // What the mail program reads back is the text as given.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                  QString::fromUtf8(c.body));
    }
}

} // namespace
