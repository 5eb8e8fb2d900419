#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/FirmwareVersion.h"
#include "window-win32/DeviceWorker.h"

// The main window: the device picture, the carried version, "Update
// Firmware", the update's notice, progress and phase line, and the status bar.
// It draws what the device worker posts and never waits on the device itself:
// a timer asks the worker for a check once a second, and the update runs on
// the worker from the click to its end.
class MainWindow {
  public:
    MainWindow(FirmwareVersion carried, bool allowDowngrade);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates and shows the window; false when the system refuses.
    bool Create(int showCommand);

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void LayOut(int dpi);
    void DrawPictureOnce(int width, int height);
    void StartCheckTimer(int milliseconds);
    void CheckTimerTick();
    void StartUpdate();
    void Close();
    void OnEvent(const WindowEvent& event);
    void SetStatusText(const std::string& text);
    void SetPhase(const std::wstring& text);
    std::wstring CarriedVersionText() const;

    const FirmwareVersion carried_;
    const bool allowDowngrade_;
    HWND window_ = nullptr;
    HWND versionLabel_ = nullptr;
    HWND updateButton_ = nullptr;
    HWND picture_ = nullptr;
    HWND progressBar_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND updatingLabel_ = nullptr;
    HWND phaseLabel_ = nullptr;
    HFONT font_ = nullptr;
    HBITMAP pictureBitmap_ = nullptr;
    int dpi_ = 96;
    std::unique_ptr<DeviceWorker> worker_;

    bool checkRunning_ = false;
    bool updating_ = false;
    bool buttonOffered_ = false;
    // After a complete update: waiting for the device to come back, then
    // saying it was updated until the status changes again.
    bool awaitingReturn_ = false;
    bool returnedUpdated_ = false;
    bool successShown_ = false;
    std::string statusText_;
    std::string successStatus_;
};
