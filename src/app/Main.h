#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/QtCheckTimer.h"
#include "app/UpdaterCore.h"

class DeviceRegistry;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class VersionResource;

namespace Ui {
class TMainForm;
}

// The main window: the carried version, the update button, the device
// picture and the connection status. Built from the form description
// Main.ui; owns the check timer and the shared state (UpdaterCore) with the
// serial port the connection check and the update procedure use.
class TMainForm : public QWidget {
    Q_OBJECT

  public:
    // parameters: the command line without the program's own path.
    explicit TMainForm(const QStringList& parameters, QWidget* parent = nullptr);
    // The same with the given version information instead of the
    // executable's own (nullptr: none).
    TMainForm(const QStringList& parameters, const VersionResource* versionInfo,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    UpdaterCore& Core() { return core_; }
    QTimer& CheckPortTimer() { return checkPortTimer_; }

    QFrame* Panel1() const;
    QLabel* VersionLabel() const;
    QPushButton* UpdateButton() const;
    QLabel* Image1() const;
    QProgressBar* UpdateStatusProgressBar() const;
    QStatusBar* StatusBar() const;
    QLabel* UpdatingLabel() const;

    // The status bar's one panel.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // The connection check (timer event of CheckPortTimer).
    void CheckPortTimerTimer();
    // The update procedure (click of UpdateButton).
    void UpdateButtonClick();

  private:
    void FormCreate(const QStringList& parameters, const VersionResource* versionInfo);

    std::unique_ptr<Ui::TMainForm> ui_;
    QLabel* statusPanel_ = nullptr;
    QTimer checkPortTimer_;
    QtCheckTimer checkTimer_{checkPortTimer_};
    std::unique_ptr<DeviceRegistry> registry_;
    UpdaterCore core_;
};
