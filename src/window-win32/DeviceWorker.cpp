#include "window-win32/DeviceWorker.h"

#include <memory>
#include <optional>

#include "bootloader/FirmwareImage.h"
#include "core/ConnectionCheck.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdateObserver.h"
#include "core/UpdateProcedure.h"

namespace {

WindowEvent Event(WindowEvent::Kind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

WindowEvent TextEvent(WindowEvent::Kind kind, std::string text, std::string caption = {}) {
    WindowEvent event = Event(kind);
    event.text = std::move(text);
    event.caption = std::move(caption);
    return event;
}

WindowEvent FlagEvent(WindowEvent::Kind kind, bool flag) {
    WindowEvent event = Event(kind);
    event.flag = flag;
    return event;
}

// The connection check's view of the window: every change is posted; the
// button's state is kept here, where the check reads it back.
class PostingMonitorView : public MonitorView {
  public:
    explicit PostingMonitorView(HWND window, bool& buttonEnabled)
        : window_(window), buttonEnabled_(buttonEnabled) {}

    void SetStatusText(const std::string& text) override {
        statusText_ = text;
        PostWindowEvent(window_, TextEvent(WindowEvent::Kind::Status, text));
    }
    std::string StatusText() const override { return statusText_; }
    void SetUpdateButtonEnabled(bool enabled) override {
        buttonEnabled_ = enabled;
        PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::UpdateButton, enabled));
    }
    bool UpdateButtonEnabled() const override { return buttonEnabled_; }
    void SetProgressPosition(int) override {
        PostWindowEvent(window_, Event(WindowEvent::Kind::Progress));
    }
    // Windows has no permission to grant on a COM port: the hint is always empty.
    void SetAccessHint(const std::string&) override {}
    void SetDeviceVersion(const VersionReply& reply) override {
        WindowEvent event = Event(WindowEvent::Kind::DeviceVersion);
        event.version = reply;
        PostWindowEvent(window_, std::move(event));
    }

  private:
    HWND window_;
    bool& buttonEnabled_;
    std::string statusText_;
};

class PostingUpdateObserver : public UpdateObserver {
  public:
    explicit PostingUpdateObserver(HWND window, bool& buttonEnabled)
        : window_(window), buttonEnabled_(buttonEnabled) {}

    void SetUpdateButtonEnabled(bool enabled) override {
        buttonEnabled_ = enabled;
        PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::UpdateButton, enabled));
    }
    void ShowUpdating(bool visible) override {
        PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::Updating, visible));
    }
    // The window's thread is never held, so there is nothing to let run.
    void ProcessPendingEventsOnce() override {}
    void Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes, std::uint32_t block,
                  std::uint32_t blocks) override {
        WindowEvent event = Event(WindowEvent::Kind::Progress);
        event.bytes = bytesWritten;
        event.total = totalBytes;
        event.block = block;
        event.blocks = blocks;
        PostWindowEvent(window_, std::move(event));
    }
    // The dialog runs on the window's thread; the update goes on to its end
    // meanwhile, as nothing it does afterwards depends on the answer.
    void ShowError(const std::string& caption, const std::string& message) override {
        PostWindowEvent(window_, TextEvent(WindowEvent::Kind::Error, message, caption));
    }

  private:
    HWND window_;
    bool& buttonEnabled_;
};

}  // namespace

bool PostWindowEvent(HWND window, WindowEvent event) {
    auto posted = std::make_unique<WindowEvent>(std::move(event));
    if (!PostMessageW(window, DeviceWorker::kEventMessage, 0,
                      reinterpret_cast<LPARAM>(posted.get())))
        return false;
    posted.release();
    return true;
}

DeviceWorker::DeviceWorker(HWND window, CarriedVersion carried, bool allowDowngrade)
    : window_(window),
      carried_(carried),
      allowDowngrade_(allowDowngrade),
      thread_([this] { Run(); }) {}

DeviceWorker::~DeviceWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DeviceWorker::RequestCheck() {
    Queue(Job::Check);
}

void DeviceWorker::RequestUpdate() {
    Queue(Job::Update);
}

void DeviceWorker::Queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    wake_.notify_one();
}

void DeviceWorker::Run() {
    // Made on this thread: the port and the lookups are used here only.
    SystemUpdaterCore system(true, 100);
    UpdaterCore& core = system.core;
    core.FirmwareMajor = carried_.major;
    core.FirmwareMinor = carried_.minor;
    core.AllowDowngrade = allowDowngrade_;
    bool buttonEnabled = false;

    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        if (job == Job::Check) {
            PostingMonitorView view(window_, buttonEnabled);
            RunConnectionCheck(core, view);
            WindowEvent checked = Event(WindowEvent::Kind::CheckDone);
            checked.interval = system.timer.Interval();
            PostWindowEvent(window_, std::move(checked));
            continue;
        }
        WindowEvent done = Event(WindowEvent::Kind::UpdateDone);
        done.end = UpdateEnd::BootloaderNotEntered;
        try {
            std::optional<FirmwareImage> image = FirmwareImage::LoadEmbedded();
            if (image) {
                PostingUpdateObserver observer(window_, buttonEnabled);
                done.end = RunFirmwareUpdate(core, *image, observer).end;
            } else {
                PostWindowEvent(window_,
                                TextEvent(WindowEvent::Kind::Error,
                                          "This program carries no firmware image.", "Error"));
            }
        } catch (...) {
            // The procedure catches its port's failures; anything else ends
            // the update as failed without taking the thread down.
        }
        // The reset leaves the port open on a bootloader that is gone. Closed
        // here, the next check connects wherever the device comes back, even
        // when it is back before a check could see it missing.
        core.comPort.Close();
        PostWindowEvent(window_, std::move(done));
    }
}
