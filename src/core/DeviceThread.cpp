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

}  // namespace

struct DeviceThread::Shared {
    Shared(bool allowDowngrade, int firstCheckMs)
        : registry(CreateSystemRegistry()),
          core(*registry),
          nextCheckMs(SteadyMs() + firstCheckMs) {
        core.allowDowngrade = allowDowngrade;
    }

    std::unique_ptr<DeviceRegistry> registry;
    UpdaterCore core;  // the device thread's alone

    std::mutex mutex;
    std::condition_variable wake;
    std::int64_t nextCheckMs;
    std::optional<FirmwareImage> image;  // an update asked for
    bool updating = false;
    bool stopping = false;
};

DeviceThread::DeviceThread(DeviceListener& listener, bool allowDowngrade, int firstCheckMs)
    : listener_(listener),
      shared_(std::make_unique<Shared>(allowDowngrade, firstCheckMs)),
      thread_([this] { Run(); }) {}

DeviceThread::~DeviceThread() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void DeviceThread::RequestCheck() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->nextCheckMs = SteadyMs();
    }
    shared_->wake.notify_all();
}

bool DeviceThread::RequestUpdate(FirmwareImage image) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->image || shared_->updating) return false;
        shared_->image = std::move(image);
    }
    shared_->wake.notify_all();
    return true;
}

void DeviceThread::Run() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    for (;;) {
        // An update goes first: it was asked for on a state the face has shown.
        s.wake.wait_until(
            lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(s.nextCheckMs)),
            [&] { return s.stopping || s.image || SteadyMs() >= s.nextCheckMs; });
        if (s.stopping) return;
        if (s.image) {
            const FirmwareImage image = std::move(*s.image);
            s.image.reset();
            s.updating = true;
            lock.unlock();
            try {
                // Every failure of the update becomes an end of its own.
                RunFirmwareUpdate(s.core, image, listener_);
            } catch (...) {
                // Only the face's own Ended can throw here, once told the
                // end; the thread goes on checking.
            }
            // The reset leaves the port open on a bootloader that is gone;
            // closed, the next check connects wherever the device returns.
            s.core.comPort.Close();
            lock.lock();
            s.updating = false;
            continue;
        }
        lock.unlock();
        CheckReport report;
        report.startedMs = SteadyMs();
        CheckResult check = RunConnectionCheck(s.core);
        report.endedMs = SteadyMs();
        report.state = std::move(check.state);
        report.returnEnd = std::move(check.returnEnd);
        report.nextInMs = check.nextCheckInMs;
        lock.lock();
        // A request that came during the check stands.
        if (s.nextCheckMs <= report.startedMs) s.nextCheckMs = report.endedMs + report.nextInMs;
        lock.unlock();
        listener_.Checked(report);
        lock.lock();
    }
}
