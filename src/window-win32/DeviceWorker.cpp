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

// How the window's user tries the update again.
constexpr char kRetry[] = "press \"Update Firmware\" again";

// The check's state as the window's events.
void PostState(HWND window, const DeviceState& state) {
    const bool connected = state.kind == StateKind::Connected;
    if (!connected) PostWindowEvent(window, Event(WindowEvent::Kind::Progress));
    if (connected) {
        WindowEvent version = Event(WindowEvent::Kind::DeviceVersion);
        version.version = state.version;
        PostWindowEvent(window, std::move(version));
    }
    PostWindowEvent(window, TextEvent(WindowEvent::Kind::Status, StatusSentence(state)));
    // Offered by the version rule, or to a device waiting in its bootloader.
    PostWindowEvent(window, FlagEvent(WindowEvent::Kind::UpdateButton, state.updateOffered));
}

class PostingUpdateObserver : public UpdateObserver {
  public:
    explicit PostingUpdateObserver(HWND window) : window_(window) {}

    void Phase(UpdatePhase phase, const PhaseFacts&) override {
        if (phase == UpdatePhase::RestartingIntoBootloader)
            PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::UpdateButton, false));
        if (phase == UpdatePhase::WaitingForBootloader)
            PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::Updating, true));
    }
    void Progress(const UpdateProgress& progress) override {
        WindowEvent event = Event(WindowEvent::Kind::Progress);
        event.bytes = progress.bytes;
        event.total = progress.total;
        event.block = progress.block;
        event.blocks = progress.blocks;
        PostWindowEvent(window_, std::move(event));
    }
    // The dialog runs on the window's thread; the worker goes on meanwhile,
    // as nothing it does afterwards depends on the answer.
    void Ended(const UpdateOutcome& outcome) override {
        PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::Updating, false));
        if (outcome.end != UpdateEnd::Complete) {
            PostWindowEvent(window_,
                            TextEvent(WindowEvent::Kind::Error, UpdateEndMessage(outcome, kRetry),
                                      UpdateErrorCaption));
        }
        PostWindowEvent(window_, FlagEvent(WindowEvent::Kind::UpdateButton, true));
    }

  private:
    HWND window_;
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

DeviceWorker::DeviceWorker(HWND window, FirmwareVersion carried, bool allowDowngrade)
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
    SystemUpdaterCore system;
    UpdaterCore& core = system.core;
    core.offered = {carried_.major, carried_.minor};
    core.allowDowngrade = allowDowngrade_;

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
            const CheckResult check = RunConnectionCheck(core);
            PostState(window_, check.state);
            WindowEvent checked = Event(WindowEvent::Kind::CheckDone);
            checked.interval = check.nextCheckInMs;
            PostWindowEvent(window_, std::move(checked));
            continue;
        }
        WindowEvent done = Event(WindowEvent::Kind::UpdateDone);
        done.end = UpdateEnd::BootloaderNotEntered;
        try {
            std::optional<FirmwareImage> image = FirmwareImage::LoadEmbedded();
            if (image) {
                PostingUpdateObserver observer(window_);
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
