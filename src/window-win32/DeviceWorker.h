#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/FirmwareVersion.h"
#include "core/UpdateEnd.h"

// What the device side tells the window. Posted to the window as
// DeviceWorker::kEventMessage with a WindowEvent* in lParam that the window
// takes over.
struct WindowEvent {
    enum class Kind {
        Status,         // text: the status bar's text
        UpdateButton,   // flag: enabled
        Progress,       // bytes, total, block, blocks; position 0 when a check resets it
        Updating,       // flag: the update's notice and progress shown or hidden
        DeviceVersion,  // version: just read from the device, before its status text
        Error,          // caption, text: a failed update, told in a modal dialog
        CheckDone,      // interval: milliseconds until the next check is due
        UpdateDone,     // end: how the update ended
    };
    Kind kind = Kind::Status;
    std::string text;
    std::string caption;
    bool flag = false;
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    std::uint32_t block = 0;
    std::uint32_t blocks = 0;
    FirmwareVersion version;
    int interval = 0;
    UpdateEnd end = UpdateEnd::Complete;
};

// Runs the connection checks and the update on a thread of its own, one job
// at a time, so the window's thread never waits on the device. The thread
// owns the serial port and the lookups; it reaches the window only by posting
// events, which the window handles in its own time.
class DeviceWorker {
  public:
    static constexpr UINT kEventMessage = WM_APP + 1;

    DeviceWorker(HWND window, FirmwareVersion carried, bool allowDowngrade);
    // Waits for a running job to end; the jobs still queued are dropped.
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    void RequestCheck();
    void RequestUpdate();

  private:
    enum class Job { Check, Update };
    void Queue(Job job);
    void Run();

    const HWND window_;
    const FirmwareVersion carried_;
    const bool allowDowngrade_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// Hands an event to the window; false when the window is gone.
bool PostWindowEvent(HWND window, WindowEvent event);
