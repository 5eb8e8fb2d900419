#include "core/DeviceThread.h"

#include <chrono>

#include "core/ConnectionCheck.h"
#include "core/UpdateProcedure.h"
#include "core/UpdaterCore.h"
#include "discovery/DeviceRegistry.h"

namespace {

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hands the update's phases and end to the face and keeps them in the record.
class RecordingObserver final : public UpdateObserver {
  public:
    RecordingObserver(UpdateObserver& face, LastUpdateRecord& record)
        : face_(face), record_(record) {}

    void Phase(UpdatePhase phase, const PhaseFacts& facts) override {
        record_.Phase(phase);
        face_.Phase(phase, facts);
    }
    void Progress(const UpdateProgress& progress) override { face_.Progress(progress); }
    void Ended(const UpdateOutcome& outcome) override {
        record_.Ended(outcome);
        face_.Ended(outcome);
    }
    bool StopRequested() const override { return face_.StopRequested(); }

  private:
    UpdateObserver& face_;
    LastUpdateRecord& record_;
};

}  // namespace

struct DeviceThread::Shared {
    Shared(bool allowDowngrade, int firstCheckMs, std::unique_ptr<DeviceRegistry> given)
        : registry(std::move(given)), core(*registry), nextCheckMs(SteadyMs() + firstCheckMs) {
        core.allowDowngrade = allowDowngrade;
    }

    std::unique_ptr<DeviceRegistry> registry;
    UpdaterCore core;  // the device thread's alone
    // Watches the port from an update's start until the device's return is
    // judged, so a report shows the checks that looked for it too.
    LastUpdateRecord record;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable heldChanged;
    std::int64_t nextCheckMs;
    bool holdAsked = false;
    bool held = false;                   // no checks, the port closed
    bool updateAsked = false;            // and not yet begun
    std::optional<FirmwareImage> image;  // of the update asked for
    bool stopping = false;

    // The devices listed at the last check, listed again only when the
    // check's port list has changed since.
    std::vector<FoundDevice> listed;
    std::string listedSignature;
};

DeviceThread::DeviceThread(DeviceListener& listener, bool allowDowngrade, int firstCheckMs)
    : DeviceThread(listener, allowDowngrade, firstCheckMs, CreateSystemRegistry()) {}

DeviceThread::DeviceThread(DeviceListener& listener, bool allowDowngrade, int firstCheckMs,
                           std::unique_ptr<DeviceRegistry> registry)
    : listener_(listener),
      shared_(std::make_unique<Shared>(allowDowngrade, firstCheckMs, std::move(registry))),
      thread_([this] { Run(); }) {}

DeviceThread::~DeviceThread() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    shared_->heldChanged.notify_all();
    thread_.join();
}

void DeviceThread::RequestCheck() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->nextCheckMs = SteadyMs();
    }
    shared_->wake.notify_all();
}

void DeviceThread::RequestUpdate(std::optional<FirmwareImage> image) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->updateAsked) return;
        shared_->updateAsked = true;
        shared_->image = std::move(image);
    }
    shared_->wake.notify_all();
}

void DeviceThread::RunUpdate(const std::optional<FirmwareImage>& image) {
    Shared& s = *shared_;
    s.record.Start();
    s.core.trace = &s.record.Trace();
    RecordingObserver recording(listener_, s.record);
    try {
        if (!image) {
            UpdateOutcome none;
            none.end = UpdateEnd::NoImage;
            s.core.trace = nullptr;
            recording.Ended(none);
            return;
        }
        // Every failure of the update becomes an end of its own.
        if (RunFirmwareUpdate(s.core, *image, recording).end != UpdateEnd::Complete)
            s.core.trace = nullptr;
    } catch (...) {
        // Only the face's own Ended can throw here, once told the end; the
        // thread goes on checking.
    }
    // The reset leaves the port open on a bootloader that is gone; closed,
    // the next check connects wherever the device returns.
    s.core.comPort.Close();
}

void DeviceThread::Hold() {
    std::unique_lock lock(shared_->mutex);
    if (shared_->held) return;
    shared_->holdAsked = true;
    shared_->wake.notify_all();
    shared_->heldChanged.wait(lock, [this] { return shared_->held || shared_->stopping; });
}

void DeviceThread::Resume() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->holdAsked = false;
        shared_->held = false;
        shared_->nextCheckMs = SteadyMs();
    }
    shared_->wake.notify_all();
}

std::optional<RecordedUpdate> DeviceThread::LastUpdate() const {
    return shared_->record.Copy();
}

const std::vector<FoundDevice>& DeviceThread::ListedDevices(StateKind checked) {
    Shared& s = *shared_;
    const std::string& signature = s.core.lookup.PortListSignature();
    if (checked == StateKind::RegistryUnreadable) {
        // The list the check could not read is not the last one it could.
        s.listed.clear();
        s.listedSignature.clear();
    } else if (signature != s.listedSignature || signature.empty()) {
        s.listed = s.core.lookup.ListDevices().devices;
        s.listedSignature = signature;
    }
    return s.listed;
}

void DeviceThread::Run() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.held) {
            s.wake.wait(lock, [&] { return s.stopping || !s.held; });
            if (s.stopping) return;
            continue;
        }
        // An update goes first: it was asked for on a state the face has shown.
        s.wake.wait_until(
            lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(s.nextCheckMs)),
            [&] {
                return s.stopping || s.holdAsked || s.updateAsked || SteadyMs() >= s.nextCheckMs;
            });
        if (s.stopping) return;
        if (s.holdAsked) {
            // Closed, the port is free for the thread that takes the device
            // over; the first check after Resume connects afresh.
            s.holdAsked = false;
            s.core.comPort.Close();
            s.core.deviceReady = false;
            s.held = true;
            s.heldChanged.notify_all();
            continue;
        }
        if (s.updateAsked) {
            const std::optional<FirmwareImage> image = std::move(s.image);
            s.image.reset();
            s.updateAsked = false;
            lock.unlock();
            RunUpdate(image);
            lock.lock();
            continue;
        }
        lock.unlock();
        const std::int64_t startedMs = SteadyMs();
        CheckResult report = RunConnectionCheck(s.core);
        report.startedMs = startedMs;
        report.endedMs = SteadyMs();
        report.devices = ListedDevices(report.state.kind);
        if (report.returnEnd) {
            s.record.Ended(*report.returnEnd);
            s.core.trace = nullptr;
        }
        lock.lock();
        // A request that came during the check stands.
        if (s.nextCheckMs <= report.startedMs)
            s.nextCheckMs = report.endedMs + report.nextCheckInMs;
        lock.unlock();
        listener_.Checked(report);
        lock.lock();
    }
}
