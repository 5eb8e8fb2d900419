#include "core/DeviceBench.h"

#include <atomic>
#include <chrono>

#include "discovery/SharedScanRegistry.h"
#include "discovery/UsbPortRegistry.h"

namespace {

// How often the devices are counted when the system tells of no change.
constexpr std::chrono::milliseconds kLookInterval{1000};

}  // namespace

// One port's device thread, with its facts passed on under its USB port.
// Busy from the request until the update is over: at the check that judged
// the device's return, or at an end that wrote nothing more to wait for,
// after which the device may restart into its bootloader.
class DeviceBench::PortWork final : public PortWorker, private DeviceListener {
  public:
    PortWork(BenchListener& listener, std::string usbPort, bool allowDowngrade,
             std::shared_ptr<DeviceRegistry> system)
        : listener_(listener),
          usbPort_(std::move(usbPort)),
          thread_(*this, allowDowngrade, 0, std::make_unique<UsbPortRegistry>(system, usbPort_)) {}

    WorkState State() const override { return state_.load(); }

    void RequestUpdate(std::optional<FirmwareImage> image) {
        state_.store(WorkState::Busy);
        thread_.RequestUpdate(std::move(image));
    }

  private:
    void Checked(const CheckResult& report) override {
        if (report.returnEnd)
            state_.store(report.returnEnd->end == UpdateEnd::NotReturned ? WorkState::MayRestart
                                                                         : WorkState::Idle);
        listener_.PortChecked(usbPort_, report);
    }
    void Phase(UpdatePhase phase, const PhaseFacts&) override {
        listener_.PortPhase(usbPort_, phase);
    }
    void Progress(const UpdateProgress& progress) override {
        listener_.PortProgress(usbPort_, progress);
    }
    void Ended(const UpdateOutcome& outcome) override {
        if (outcome.end != UpdateEnd::Complete) state_.store(WorkState::MayRestart);
        listener_.PortEnded(usbPort_, outcome);
    }

    BenchListener& listener_;
    std::string usbPort_;
    std::atomic<WorkState> state_{WorkState::Idle};
    DeviceThread thread_;  // last: stopped before the rest goes
};

DeviceBench::DeviceBench(BenchListener& listener, DeviceThread& single, bool allowDowngrade)
    : listener_(listener),
      single_(single),
      allowDowngrade_(allowDowngrade),
      fleet_(std::make_unique<Fleet>(
          static_cast<FleetListener&>(*this),
          std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge))) {
    fleet_->Watch(kLookInterval);
}

DeviceBench::~DeviceBench() {
    fleet_.reset();
}

void DeviceBench::WorkPerPort() {
    {
        const std::lock_guard lock(mutex_);
        perPortAsked_ = true;
    }
    fleet_->Renew();
}

void DeviceBench::WorkAsOne() {
    {
        const std::lock_guard lock(mutex_);
        perPortAsked_ = false;
    }
    fleet_->Renew();
}

void DeviceBench::RequestUpdate(const std::string& usbPort, std::optional<FirmwareImage> image) {
    fleet_->WithWorker(usbPort, [&image](PortWorker& worker) {
        static_cast<PortWork&>(worker).RequestUpdate(std::move(image));
    });
}

void DeviceBench::Looked(const FleetLook& look) {
    // A device away in its update's restarts still counts: the rows stay.
    listener_.DevicesCounted(static_cast<int>(look.devices.size()) + look.awayKept);
}

std::unique_ptr<PortWorker> DeviceBench::Arrived(const FleetDevice& device) {
    if (!perPort_) return nullptr;
    // The face learns of the port before its first check.
    told_.insert(device.usbPort);
    listener_.PortArrived(device.usbPort);
    return std::make_unique<PortWork>(listener_, device.usbPort, allowDowngrade_, fleet_->System());
}

void DeviceBench::Left(const std::string& usbPort) {
    if (told_.erase(usbPort) != 0) listener_.PortLeft(usbPort);
}

void DeviceBench::Renewed() {
    {
        const std::lock_guard lock(mutex_);
        perPort_ = perPortAsked_;
    }
    // The single thread lets go of its port before any port's thread opens
    // one, and checks again only once theirs are closed.
    if (perPort_)
        single_.Hold();
    else
        single_.Resume();
}
