#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "core/UpdaterCore.h"
#include "window/QtCheckTimer.h"

class DeviceRegistry;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class VersionResource;

namespace Ui {
class MainWindow;
}

// The main window: the carried version, the update button, the device
// picture and the connection status. Built from the form description
// MainWindow.ui; owns the check timer and the shared state (UpdaterCore) with the
// serial port the connection check and the update procedure use.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    // parameters: the command line without the program's own path.
    explicit MainWindow(const QStringList& parameters, QWidget* parent = nullptr);
    // The same with the given version information instead of the
    // executable's own (nullptr: none).
    MainWindow(const QStringList& parameters, const VersionResource* versionInfo,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    UpdaterCore& Core() { return core_; }
    QTimer& ConnectionTimer() { return connectionTimer_; }

    QFrame* DevicePanel() const;
    QLabel* VersionLabel() const;
    QPushButton* UpdateButton() const;
    QLabel* DevicePicture() const;
    QProgressBar* UpdateStatusProgressBar() const;
    QStatusBar* StatusBar() const;
    QLabel* UpdatingLabel() const;

    // Enables or disables "Update Firmware"; enabled, it takes the keyboard
    // focus, so Enter or Space starts the update.
    void SetUpdateButtonEnabled(bool enabled);
    // Shows or hides "UPDATING FIRMWARE - DO NOT POWER DOWN". Hidden, the
    // label holds no text, so assistive technology finds nothing to read.
    void ShowUpdatingWarning(bool visible);

    // The status bar's one panel.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // The connection check (timer event of ConnectionTimer).
    void RunConnectionCheck();
    // The update procedure (click of UpdateButton).
    void StartUpdate();

  private:
    void ApplyStartup(const QStringList& parameters, const VersionResource* versionInfo);

    std::unique_ptr<Ui::MainWindow> ui_;
    QLabel* statusPanel_ = nullptr;
    QString updatingWarning_;
    QTimer connectionTimer_;
    QtCheckTimer checkTimer_{connectionTimer_};
    std::unique_ptr<DeviceRegistry> registry_;
    UpdaterCore core_;
};
