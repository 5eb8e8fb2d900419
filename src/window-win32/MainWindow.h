#pragma once

#include <windows.h>

#include <memory>

#include "core/DeviceThread.h"
#include "window-model/DeviceFacts.h"
#include "window-model/WindowMenu.h"
#include "window-model/WindowModel.h"
#include "window-win32/DeviceRowsPanel.h"

// The main window: the device picture, the carried version, "Update
// Firmware", the update's notice, progress and phase line, and the status
// bar with the hint as its tooltip; while several devices are attached,
// their rows in place of the single device's controls. What it shows is the
// window model's view, drawn after every event. The checks and the update run on a device
// thread of their own; what they find comes back as posted messages, so the
// window never waits on the device.
class MainWindow {
  public:
    explicit MainWindow(bool allowDowngrade);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates and shows the window; false when the system refuses.
    bool Create(int showCommand);
    // For the message loop's keyboard handling.
    HWND Window() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // The menu bar of the window menu's table.
    void AddMenu();
    void Choose(MenuCommand command);
    void LayOut(int dpi);
    void DrawPictureOnce(int width, int height);
    void StartUpdate();
    void Close();
    // "Save report…": asks where and writes the report there.
    void SaveReport();
    // Draws the model's view, and shows its dialog when one is due.
    void Render();
    void RenderHint(const std::string& shownHint);
    // The window's size around a client area of client (at 96 DPI).
    SIZE OuterSize(SIZE client) const;
    // The rows' panel has drawn its view: the window swaps the single
    // device's controls for the rows as they come and go, and shows the
    // rows' status meanwhile.
    void RowsDrawn();

    const bool allowDowngrade_;
    HWND window_ = nullptr;
    HWND versionLabel_ = nullptr;
    HWND updateButton_ = nullptr;
    HWND picture_ = nullptr;
    HWND progressBar_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND hintTip_ = nullptr;
    HWND updatingLabel_ = nullptr;
    HWND phaseLabel_ = nullptr;
    HWND shareLabel_ = nullptr;
    HWND noticeLabel_ = nullptr;
    HFONT font_ = nullptr;
    HBITMAP pictureBitmap_ = nullptr;
    HBITMAP dimmedBitmap_ = nullptr;  // the same, faded, with no device attached
    bool pictureDimmed_ = false;      // as drawn
    int dpi_ = 96;
    WindowModel model_;
    std::unique_ptr<DeviceFactPoster> facts_;
    std::unique_ptr<DeviceThread> device_;
    bool rowsShown_ = false;
    std::unique_ptr<DeviceRowsPanel> rows_;  // its bench holds device_
};
