#pragma once

#include <QWidget>
#include <memory>

#include "core/DeviceBench.h"
#include "window-model/DeviceFacts.h"
#include "window-model/DeviceRowsModel.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;

// The rows of several devices, in place of the single device's panel: one
// row per device with its socket, model, version, state and progress, the
// selected row's whole story under them, "Update all" and "Update selected",
// and a status bar of its own. What it shows is the rows model's view,
// drawn after every fact; the bench behind it works the devices.
class DeviceRowsPanel : public QWidget {
    Q_OBJECT

  public:
    // single: the window's model and device thread of the single device,
    // which the rows take over from while several devices are attached.
    DeviceRowsPanel(const WindowModel& single, DeviceThread& singleThread, bool allowDowngrade,
                    QWidget* parent);
    ~DeviceRowsPanel() override;

    const DeviceRowsView& View() const { return model_.View(); }
    QTreeWidget* RowsList() const { return list_; }
    QPushButton* UpdateAllButton() const { return updateAll_; }
    QPushButton* UpdateRowButton() const { return updateRow_; }
    QLabel* DetailLabel() const { return detail_; }
    QLabel* WarningLabel() const { return warning_; }
    QLabel* VersionLabel() const { return version_; }
    QLabel* StatusLabel() const { return status_; }
    QStatusBar* StatusBar() const { return statusBar_; }

    DeviceRowsModel& Model() { return model_; }
    // Draws the view, then shows its dialog when one is due.
    void Render();

    void UpdateAll();
    void UpdateSelected();

  signals:
    // The rows have come (true) or gone: the window swaps its panels.
    void shownChanged(bool shown);

  private:
    void RenderRows();
    void RenderSelection();

    DeviceRowsModel model_;
    QTreeWidget* list_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* updateAll_ = nullptr;
    QPushButton* updateRow_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* status_ = nullptr;
    bool shown_ = false;
    std::unique_ptr<BenchFactPoster> facts_;
    std::unique_ptr<DeviceBench> bench_;  // last: stopped before the rest goes
};
