// The process entry end to end: the window shows with the application's
// title, the command line reaches it without the program's own path, and
// closing the window ends the run with exit code 0. Each test runs in its
// own process (one application object per process).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <vector>

#include "MainWindowWatch.h"
#include "window/MainWindow.h"
#include "window/UpdaterMain.h"

namespace {

struct Seen {
    bool window = false;
    QString title;
    QString applicationTitle;
    QString versionCaption;
    bool allowDowngrade = false;
};
Seen seen;

// Runs while the application object is being built: watches for the main
// window, notes what it shows, then closes it like the user would.
void WatchForMainWindow() {
    WhenMainWindowShows([](MainWindow& form) {
        seen.window = true;
        seen.title = form.windowTitle();
        seen.applicationTitle = QApplication::applicationDisplayName();
        seen.versionCaption = form.VersionLabel()->text();
        seen.allowDowngrade = form.AllowDowngrade();
        form.close();
    });
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForMainWindow)

namespace {

int RunWith(std::vector<const char*> arguments) {
    // No device of this machine takes part.
    setenv("MERVIX_SYSROOT", MERVIX_TEST_EMPTY_SYSROOT, 1);
    std::vector<char*> argv;
    for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    return RunUpdater(argc, argv.data());
}

TEST(StartupTest, ShowsTheWindowAndReturnsZeroWhenItCloses) {
    EXPECT_EQ(RunWith({"mervix-updater"}), 0);
    EXPECT_TRUE(seen.window);
    EXPECT_EQ(seen.title, "MERVIX Updater");
    EXPECT_EQ(seen.applicationTitle, "MERVIX Updater");
    EXPECT_TRUE(seen.versionCaption.endsWith(
        QString("This updater carries v%1.%2").arg(MERVIX_TEST_MAJOR).arg(MERVIX_TEST_MINOR)))
        << seen.versionCaption.toStdString();
    EXPECT_FALSE(seen.allowDowngrade);
}

TEST(StartupTest, PassesTheParametersOn) {
    EXPECT_EQ(RunWith({"mervix-updater", "-x", "/downgrade"}), 0);
    EXPECT_TRUE(seen.window);
    EXPECT_TRUE(seen.allowDowngrade);
}

TEST(StartupTest, ProgramPathIsNotAParameter) {
    EXPECT_EQ(RunWith({"/DOWNGRADE"}), 0);
    EXPECT_TRUE(seen.window);
    EXPECT_FALSE(seen.allowDowngrade);
}

}  // namespace
