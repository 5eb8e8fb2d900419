// Window titles as the user sees them. The offscreen platform shows no
// titles, so this runs the updater on a private X server (Xvfb) and reads the
// title the windowing system holds. The error dialog's title must be its
// caption alone, with nothing of the application's added to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "MainWindowWatch.h"
#include "VirtualDisplay.h"
#include "window/MainWindow.h"
#include "window/UpdaterMain.h"
#include "window/dialog/MessageDialog.h"

namespace {

std::string displayName;
std::string mainWindowTitle;
std::string dialogTitle;
bool dialogEnded = false;

// Reads the titles of the main window and of the shown dialog from inside the
// dialog's modal loop, then presses its button. Gives up after about 10 s so
// that a broken dialog cannot hang.
void PressAfterReadingTitles(const MainWindow& form) {
    auto* reader = new QTimer(qApp);
    reader->setInterval(50);
    QObject::connect(reader, &QTimer::timeout, [reader, &form, tries = 0]() mutable {
        if (ShownMessageDialog == nullptr || !ShownMessageDialog->isVisible()) return;
        mainWindowTitle = ShownWindowTitle(displayName, form.winId());
        dialogTitle = ShownWindowTitle(displayName, ShownMessageDialog->winId());
        if ((mainWindowTitle.empty() || dialogTitle.empty()) && ++tries < 200) return;
        reader->stop();
        ShownMessageDialog->OkButton->click();
    });
    reader->start();
}

// Runs while the application object is being built: once the main window
// shows, shows the update procedure's error dialog over it,
// and then closes the window like the user would.
void WatchForMainWindow() {
    WhenMainWindowShows([](MainWindow& form) {
        PressAfterReadingTitles(form);
        ShowMessageDialog("Error", "Message", DialogIcon::Error);
        dialogEnded = true;
        form.close();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForMainWindow)

TEST(ShownTitleTest, WindowsShowTheirOwnCaptionsOnly) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    displayName = display.Name();
    setenv("DISPLAY", displayName.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("MERVIX_SYSROOT", MERVIX_TEST_EMPTY_SYSROOT, 1);

    char program[] = "mervix-updater";
    char* argv[] = {program, nullptr};
    int argc = 1;
    EXPECT_EQ(RunUpdater(argc, argv), 0);

    EXPECT_EQ(mainWindowTitle, "MERVIX Updater");
    EXPECT_EQ(dialogTitle, "Error");
    EXPECT_TRUE(dialogEnded);
}
