#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "core/DeviceThread.h"
#include "window-model/DeviceFacts.h"
#include "window-model/WindowMenu.h"
#include "window-model/WindowModel.h"
#include "window/DeviceRowsPanel.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace Ui {
class MainWindow;
}

// The main window: the carried version, the update button, the device
// picture, the update's notice, progress and phase, and the connection
// status. Built from the form description MainWindow.ui; what it shows is
// the window model's view, drawn after every event. The checks and the
// update run on a device thread of their own; what they find comes back
// here as queued calls, so the window answers, repaints and moves
// throughout.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    // parameters: the command line without the program's own path.
    explicit MainWindow(const QStringList& parameters, QWidget* parent = nullptr);
    ~MainWindow() override;

    QFrame* DevicePanel() const;
    QLabel* VersionLabel() const;
    QPushButton* UpdateButton() const;
    QLabel* DevicePicture() const;
    QProgressBar* UpdateStatusProgressBar() const;
    QStatusBar* StatusBar() const;
    QLabel* UpdatingLabel() const;
    // Under the progress bar: the update's phase, then its confirmed result.
    QLabel* PhaseLabel() const;
    // Under the phase: the share written and the time left.
    QLabel* ShareLabel() const;
    // Under the progress: what went wrong and what to do, or how to connect.
    QLabel* NoticeLabel() const;
    // The status bar's one panel.
    QString StatusText() const;
    // Above either panel: "Save report…", "About MERVIX Updater", "Quit".
    QMenuBar* MenuBar() const { return menuBar_; }
    // In place of the device panel while several devices are attached.
    DeviceRowsPanel* RowsPanel() const { return rows_.get(); }

    bool AllowDowngrade() const { return allowDowngrade_; }
    // From the update's request until its end has been shown.
    bool Updating() const { return model_.Updating(); }
    // The last check the window has shown, with its timing.
    const CheckResult& LastCheck() const { return lastCheck_; }
    int ChecksShown() const { return checksShown_; }

    // Runs the next check now instead of when it is due.
    void RequestCheck();
    // The click of UpdateButton: writes the carried image.
    void StartUpdate();
    // "Save report…": asks where and writes the report there.
    void SaveReport();

  signals:
    // A check's state has been shown.
    void checkShown();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Take(const DeviceFact& fact);
    void ShowRows(bool shown);
    void AddMenu();
    void Choose(MenuCommand command);
    // Draws the model's view, and shows its dialog when one is due.
    void Render();

    std::unique_ptr<Ui::MainWindow> ui_;
    QLabel* statusPanel_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    bool allowDowngrade_ = false;
    WindowModel model_;
    CheckResult lastCheck_;
    int checksShown_ = 0;
    std::unique_ptr<DeviceFactPoster> facts_;
    std::unique_ptr<DeviceThread> device_;   // stopped before the rest goes
    std::unique_ptr<DeviceRowsPanel> rows_;  // last: its bench holds device_
};
