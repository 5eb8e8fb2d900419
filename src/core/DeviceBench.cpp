#include "core/DeviceBench.h"

#include <chrono>
#include <set>

#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "discovery/UsbPortRegistry.h"

namespace {

// How often the devices are counted when the system tells of no change.
constexpr std::chrono::milliseconds kLookInterval{1000};
// How soon a request of the face is taken up while the system's changes are
// waited for in the operating system.
constexpr std::int64_t kRequestPollMs = 100;
// After its update a device restarts, once or twice (into its bootloader
// again after a failure): its port keeps its thread, and its row its end,
// while the device is away for this long.
constexpr std::chrono::seconds kRestartGrace{5};
// Threads that look for their devices at the same time share one reading of
// the system within this age.
constexpr std::chrono::milliseconds kSharedScanAge{20};

}  // namespace

// Passes one port's facts on with its USB port, and notes when the port's
// update is over: at an end that wrote nothing more to wait for, or at the
// check that judged the device's return.
class DeviceBench::PortFacts final : public DeviceListener {
  public:
    PortFacts(DeviceBench& bench, std::string usbPort)
        : bench_(bench), usbPort_(std::move(usbPort)) {}

    void Checked(const CheckReport& report) override {
        if (report.returnEnd) SetBusy(false);
        bench_.listener_.PortChecked(usbPort_, report);
    }
    void Phase(UpdatePhase phase, const PhaseFacts&) override {
        bench_.listener_.PortPhase(usbPort_, phase);
    }
    void Progress(const UpdateProgress& progress) override {
        bench_.listener_.PortProgress(usbPort_, progress);
    }
    void Ended(const UpdateOutcome& outcome) override {
        if (outcome.end != UpdateEnd::Complete) SetBusy(false);
        bench_.listener_.PortEnded(usbPort_, outcome);
    }

    // From the request until the update is over; kept while its device is
    // away in the update's restarts, and for a while after. Under the
    // bench's mutex.
    bool busy = false;
    std::chrono::steady_clock::time_point keptUntil{};

    bool Kept() const { return busy || std::chrono::steady_clock::now() < keptUntil; }

  private:
    void SetBusy(bool value) {
        const std::lock_guard lock(bench_.mutex_);
        busy = value;
        if (!value) keptUntil = std::chrono::steady_clock::now() + kRestartGrace;
    }

    DeviceBench& bench_;
    std::string usbPort_;
};

struct DeviceBench::Port {
    std::unique_ptr<PortFacts> facts;
    std::unique_ptr<DeviceThread> thread;  // last: stopped before its facts go
};

DeviceBench::DeviceBench(BenchListener& listener, DeviceThread& single, bool allowDowngrade)
    : listener_(listener),
      single_(single),
      allowDowngrade_(allowDowngrade),
      system_(std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge)),
      watcher_([this] { Run(); }) {}

DeviceBench::~DeviceBench() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    // Each port's thread stops before the facts it reports to go.
    ports_.clear();
}

void DeviceBench::WorkPerPort() {
    {
        const std::lock_guard lock(mutex_);
        perPortAsked_ = true;
    }
    wake_.notify_all();
}

void DeviceBench::WorkAsOne() {
    {
        const std::lock_guard lock(mutex_);
        perPortAsked_ = false;
    }
    wake_.notify_all();
}

void DeviceBench::RequestUpdate(const std::string& usbPort, std::optional<FirmwareImage> image) {
    const std::lock_guard lock(mutex_);
    const auto at = ports_.find(usbPort);
    if (at == ports_.end()) return;
    at->second->facts->busy = true;
    at->second->thread->RequestUpdate(std::move(image));
}

void DeviceBench::EndPorts(std::map<std::string, std::unique_ptr<Port>> ports) {
    for (auto& [usbPort, port] : ports) {
        port.reset();
        listener_.PortLeft(usbPort);
    }
}

void DeviceBench::Run() {
    DeviceLookup lookup(*system_);
    const std::unique_ptr<DeviceChangeWatch> changes =
        lookup.WatchChanges(PortChanges::ArrivalsAndDepartures);
    auto nextLook = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (perPortAsked_ != perPort_) {
            const bool perPort = perPortAsked_;
            std::map<std::string, std::unique_ptr<Port>> ended;
            if (!perPort) ended = std::move(ports_);
            ports_.clear();
            lock.unlock();
            // The single thread lets go of its port before any port's thread
            // opens one, and checks again only once theirs are closed.
            if (perPort) {
                single_.Hold();
            } else {
                EndPorts(std::move(ended));
                single_.Resume();
            }
            lock.lock();
            perPort_ = perPort;
            nextLook = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextLook) {
            lock.unlock();
            Look();
            lock.lock();
            nextLook = std::chrono::steady_clock::now() + kLookInterval;
            continue;
        }
        if (changes) {
            lock.unlock();
            const bool changed = changes->WaitForChange(kRequestPollMs);
            lock.lock();
            if (changed) nextLook = std::chrono::steady_clock::now();
        } else {
            wake_.wait_until(lock, nextLook,
                             [this] { return stopping_ || perPortAsked_ != perPort_; });
        }
    }
}

void DeviceBench::Look() {
    DeviceLookup lookup(*system_);
    const DeviceList list = lookup.ListDevices();
    std::set<std::string> present;
    // A device whose USB port is not told cannot be followed through its
    // restarts, so it gets no thread of its own.
    for (const FoundDevice& device : list.devices)
        if (!device.usb.portPath.empty()) present.insert(device.usb.portPath);

    std::unique_lock lock(mutex_);
    int awayInUpdates = 0;
    std::map<std::string, std::unique_ptr<Port>> left;
    std::set<std::string> arrived;
    if (perPort_ && perPortAsked_ == perPort_) {
        for (auto at = ports_.begin(); at != ports_.end();) {
            const bool away = !present.contains(at->first);
            if (away && at->second->facts->Kept()) ++awayInUpdates;
            if (away && !at->second->facts->Kept()) {
                left.insert(ports_.extract(at++));
            } else {
                ++at;
            }
        }
        for (const std::string& usbPort : present)
            if (!ports_.contains(usbPort)) arrived.insert(usbPort);
    }
    lock.unlock();
    // A device away in its update's restarts still counts: the rows stay.
    listener_.DevicesCounted(static_cast<int>(list.devices.size()) + awayInUpdates);
    EndPorts(std::move(left));
    for (const std::string& usbPort : arrived) {
        // The face learns of the port before its first check.
        listener_.PortArrived(usbPort);
        auto port = std::make_unique<Port>();
        port->facts = std::make_unique<PortFacts>(*this, usbPort);
        port->thread = std::make_unique<DeviceThread>(
            *port->facts, allowDowngrade_, 0, std::make_unique<UsbPortRegistry>(system_, usbPort));
        lock.lock();
        ports_.emplace(usbPort, std::move(port));
        lock.unlock();
    }
}
