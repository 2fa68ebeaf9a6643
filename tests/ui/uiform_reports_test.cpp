// What the window says when work fails with someone there to read it:
// settings that cannot be written when it closes are shown in a box before
// it closes, and files an opening could not list are named in a box that
// does not hold the opening's end.
#include "files/fichierlistmodel.h"
#include "files/widgets/fichierlistbox.h"
#include "listopening.h"
#include "support/isolatedhome.h"
#include "support/readonlyfolder.h"
#include "support/tools.h"
#include "ui/uiform.h"
#include "ui/uvideframe.h"
#include "video/graphs/viewgraph.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vidora {
namespace {

// A main window over settings kept in the registry store of an isolated
// home; the store's folder is read-only once made.
struct ReportsWindow
{
    explicit ReportsWindow(bool readOnlySettings)
    {
        {
            Settings stored(SettingsEnvironment::forRunningProgram());
            stored.PreferencesMode = kPreferencesRegistry;
            stored.SavePreferences();
        }
        if (readOnlySettings && !settingsFolder.lock())
            skipReason = settingsFolder.skipReason();
        form->Switch1->Arguments.clear();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    test::IsolatedHome home;
    test::ReadOnlyFolder settingsFolder{home.configHome() + QStringLiteral("/Vesk Tobrek")};
    QString skipReason;
    Settings settings{SettingsEnvironment::forRunningProgram()};
    Tviewdm viewdm;
    std::unique_ptr<TUIForm> form = std::make_unique<TUIForm>(settings, viewdm);
};

TEST(WindowReports, SettingsThatCannotBeWrittenAtCloseAreShownThenTheWindowCloses)
{
    ReportsWindow w(true);
    if (!w.skipReason.isEmpty())
        GTEST_SKIP() << w.skipReason.toStdString();
    ASSERT_EQ(w.settings.PreferencesMode, kPreferencesRegistry);
    int closed = 0;
    w.form->OnClosed = [&closed] { ++closed; };
    // The box is answered as a person would, once it shows.
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->objectName() == QStringLiteral("SettingsSaveErrorBox"))
            shown = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    EXPECT_TRUE(w.form->close());
    answer.stop();
    const QString file = w.settings.environment().registryFilePath();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Cannot write the settings to %1: ").arg(file)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Read-only file system")) ||
                shown.contains(QStringLiteral("Permission denied")))
        << shown.toStdString();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(WindowReports, FilesAnOpeningCouldNotListAreNamedInABox)
{
    ReportsWindow w(false);
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.avi"));
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TFichierListModel *model = w.form->Lframe->lf->ListModel();
    ASSERT_TRUE(test::OpenAndWait(*model, {missing, folder}));
    auto *box = w.form->findChild<QMessageBox *>(QStringLiteral("OpenSkippedBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("These files and folders were not opened:\n"
                                          "%1: cannot be opened: No such file or directory\n"
                                          "%2: skipped: it is a folder (open it as a folder)")
                               .arg(missing, folder));
    // The opening ended without waiting for the box.
    EXPECT_FALSE(model->Opening());
    box->close();
    w.settings.PreferencesMode = kPreferencesRegistry;
    w.form->close();
}

} // namespace
} // namespace vidora
