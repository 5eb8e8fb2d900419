#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceBench.h"
#include "window-model/DeviceFacts.h"
#include "window-model/DeviceRowsModel.h"
#include "window-win32/ItemNames.h"

// The rows of several devices, in place of the single device's controls:
// the carried version and the power warning over a report-style list of one
// row per device (socket, model, version, state, progress bar), the selected
// row's whole story under it, "Update all" and "Update selected". Its
// controls are children of the main window, which hands it their commands
// and notifications, and the bench's facts posted to it. What it shows is
// the rows model's view, drawn after every fact; the bench behind it works
// the devices.
class DeviceRowsPanel {
  public:
    // Carries a BenchFact* in lParam, which the panel takes over.
    static constexpr UINT kFactMessage = WM_APP + 2;

    // window: the main window, whose children the panel's controls are.
    // single: the window's model and device thread of the single device,
    // which the rows take over from while several devices are attached.
    // drawn: called after every drawing of the view, for what the main
    // window shows of it (the status bar, the rows' coming and going).
    DeviceRowsPanel(HWND window, const WindowModel& single, DeviceThread& singleThread,
                    bool allowDowngrade, std::function<void()> drawn);
    ~DeviceRowsPanel();
    DeviceRowsPanel(const DeviceRowsPanel&) = delete;
    DeviceRowsPanel& operator=(const DeviceRowsPanel&) = delete;

    const DeviceRowsView& View() const { return model_.View(); }
    DeviceRowsModel& Model() { return model_; }
    // Draws the view, then shows its dialog when one is due.
    void Render();
    bool Updating() const { return model_.Updating(); }

    // Shows or hides the panel's controls; the list takes the keyboard.
    void Show(bool shown);
    void LayOut(int dpi, HFONT font);
    // A kFactMessage's lParam.
    void TakePosted(LPARAM fact);
    // A WM_COMMAND; false when it is not from the panel's controls.
    bool Command(WPARAM wParam);
    // A WM_NOTIFY's answer; nullopt when it is not from the list.
    std::optional<LRESULT> Notify(LPARAM lParam);
    // Whether control is drawn in the warning's colour.
    bool IsWarning(HWND control) const { return control == warning_; }

  private:
    void UpdateAll();
    void UpdateSelected();
    int SelectedIndex() const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW& draw) const;
    void Draw();
    void DrawRows();
    void DrawSelection();
    void Enable(HWND button, bool enabled);

    HWND window_;
    std::function<void()> drawn_;
    DeviceRowsModel model_;
    HWND version_ = nullptr;
    HWND warning_ = nullptr;
    HWND list_ = nullptr;
    HWND detail_ = nullptr;
    HWND updateAll_ = nullptr;
    HWND updateRow_ = nullptr;
    HFONT bold_ = nullptr;
    bool shown_ = false;
    bool redrawingRows_ = false;
    // The rows as the list shows them, item by item.
    std::vector<DeviceRowView> listed_;
    std::unique_ptr<ItemNames> names_;
    std::unique_ptr<BenchFactPoster> facts_;
    std::unique_ptr<DeviceBench> bench_;  // last: stopped before the rest goes
};
