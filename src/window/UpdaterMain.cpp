#include "window/UpdaterMain.h"

#include <QStringList>
#include <exception>

#include "window/MainWindow.h"
#include "window/UpdaterApplication.h"

int RunUpdater(int& argc, char** argv) {
    UpdaterApplication application(argc, argv);
    // Title: message boxes and the taskbar entry take it. The main window, a
    // top-level window, carries the taskbar button itself. Set as the name,
    // not as a display name, which the platform would append to every window
    // title ("Error - MERVIX Updater" instead of the dialog's "Error").
    QApplication::setApplicationName("MERVIX Updater");
    // Desktops match the window to its menu entry (and icon) by this name.
    QGuiApplication::setDesktopFileName("org.mervix.Updater");
    QApplication::setQuitOnLastWindowClosed(true);
    try {
        QStringList parameters = QApplication::arguments();
        if (!parameters.isEmpty()) parameters.removeFirst();
        MainWindow mainWindow(parameters);
        mainWindow.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
