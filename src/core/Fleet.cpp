/*
 * Keeps one worker per USB port by comparing each reading of the system with the ports it holds.
 * Look does the comparison under the lock, then calls the listener and swaps or destroys workers
 * with the lock released, so that they can call back into the fleet. Run repeats it on the watch's
 * thread, while WorkOnce does it a single time on the caller's. LookSoon, Renew and Stop leave a
 * flag under the lock, which Run takes up between its steps.
 */
#include "core/Fleet.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// How soon a request of the caller (a stop, a renewal, a look) is taken up
// while the system's changes are waited for in the operating system.
constexpr std::int64_t kRequestPollMs = 100;

// The numbers of a USB port path in order: "1-1.10" gives 1, 1, 10.
std::vector<long> NumbersOf(const std::string& path) {
    std::vector<long> numbers;
    // -1 means that no run of digits is open, which tells it apart from a run whose value is 0.
    long number = -1;
    for (const char c : path) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            number = (number < 0 ? 0 : number * 10) + (c - '0');
            // The cap keeps a very long run of digits from overflowing the multiplication on the
            // next digit.
            if (number > 1'000'000) number = 1'000'000;
        } else if (number >= 0) {
            numbers.push_back(number);
            number = -1;
        }
    }
    // A path that ends in a digit, as "1-1.10" does, still has its last number open here.
    if (number >= 0) numbers.push_back(number);
    return numbers;
}

}  // namespace

bool UsbPortBefore(const std::string& a, const std::string& b) {
    // When just one path is empty, the other comes first. Two empty paths go on and compare equal.
    if (a.empty() != b.empty()) return b.empty();
    const std::vector<long> aNumbers = NumbersOf(a);
    const std::vector<long> bNumbers = NumbersOf(b);
    if (aNumbers != bNumbers) return aNumbers < bNumbers;
    // Paths with the same numbers but different text must still differ, since this order also
    // decides which keys of the port map are the same.
    return a < b;
}

struct Fleet::Port {
    FleetDevice device;  // as last seen
    bool present = true;
    // Busy at the last look: once it is not, the next sight of the device
    // settles its work.
    bool wasBusy = false;
    // Set when a busy work is seen to be over and cleared at the next sight of the device, so it
    // lasts through looks at which the device is away.
    bool settling = false;
    // An absent device's port is held until this time. The default value lies in the past and
    // gives no grace.
    std::chrono::steady_clock::time_point keptUntil{};
    std::unique_ptr<PortWorker> worker;  // last: ended before the rest goes
};

Fleet::Fleet(FleetListener& listener, std::shared_ptr<DeviceRegistry> system)
    : listener_(listener), system_(std::move(system)) {}

Fleet::~Fleet() {
    Stop();
}

FleetLook Fleet::WorkOnce() {
    const FleetLook look = Look();
    Ports ports;
    {
        // The ports are taken out under the lock but ended without it, as a worker may need the
        // lock to finish its last step.
        const std::lock_guard lock(mutex_);
        ports = std::move(ports_);
        ports_.clear();
    }
    End(std::move(ports));
    return look;
}

// Call this once: assigning over a thread that still runs would end the program, and after Stop
// the flag stays set, so a new watch would end without a look.
void Fleet::Watch(std::chrono::milliseconds lookInterval) {
    watcher_ = std::thread([this, lookInterval] { Run(lookInterval); });
}

void Fleet::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join comes before the ports are taken, because a look still under way may add some. It
    // also means that a listener must not call Stop from the watch's thread, which would wait for
    // itself.
    if (watcher_.joinable()) watcher_.join();
    Ports ended;
    {
        const std::lock_guard lock(mutex_);
        ended = std::move(ports_);
        ports_.clear();
    }
    End(std::move(ended));
}

void Fleet::End(Ports ports) {
    for (auto& [usbPort, port] : ports) port.reset();
}

void Fleet::LookSoon() {
    {
        const std::lock_guard lock(mutex_);
        lookSoon_ = true;
    }
    wake_.notify_all();
}

void Fleet::Renew() {
    {
        const std::lock_guard lock(mutex_);
        renewAsked_ = true;
    }
    wake_.notify_all();
}

// The lock is held while use runs, so the worker cannot be replaced or destroyed under it. For the
// same reason use must not call LookSoon, Renew or Stop, which take the same lock.
bool Fleet::WithWorker(const std::string& usbPort, const std::function<void(PortWorker&)>& use) {
    const std::lock_guard lock(mutex_);
    const auto at = ports_.find(usbPort);
    if (at == ports_.end() || !at->second->worker) return false;
    use(*at->second->worker);
    return true;
}

FleetLook Fleet::AttachedNow() {
    return Read();
}

void Fleet::Replace(const std::string& usbPort, std::unique_ptr<PortWorker> next) {
    if (!next) return;
    std::unique_ptr<PortWorker> finished;
    {
        const std::lock_guard lock(mutex_);
        const auto at = ports_.find(usbPort);
        if (at == ports_.end()) return;
        finished = std::move(at->second->worker);
        at->second->worker = std::move(next);
        // Taken from the new worker, so that its own end is settled in turn if it is already busy.
        at->second->wasBusy = at->second->worker->State() == WorkState::Busy;
    }
    // The finished worker is destroyed here, with the lock released.
}

void Fleet::GiveUp(Ports ports) {
    for (auto& [usbPort, port] : ports) {
        port.reset();
        listener_.Left(usbPort);
    }
}

void Fleet::Run(std::chrono::milliseconds lookInterval) {
    // Declared before the watch it makes, so that it is destroyed after it.
    DeviceLookup watchLookup(*system_);
    const std::unique_ptr<DeviceChangeWatch> changes =
        watchLookup.WatchChanges(PortChanges::ArrivalsAndDepartures);
    auto nextLook = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (renewAsked_) {
            renewAsked_ = false;
            Ports given = std::move(ports_);
            ports_.clear();
            // Forgetting these ttys lets the next look report their devices again.
            withoutUsbPort_.clear();
            lock.unlock();
            GiveUp(std::move(given));
            listener_.Renewed();
            lock.lock();
            nextLook = std::chrono::steady_clock::now();
            continue;
        }
        if (lookSoon_ || std::chrono::steady_clock::now() >= nextLook) {
            // Cleared before the look, so a request that comes in during it causes another one.
            lookSoon_ = false;
            lock.unlock();
            Look();
            lock.lock();
            nextLook = std::chrono::steady_clock::now() + lookInterval;
            continue;
        }
        if (changes) {
            lock.unlock();
            // This wait does not listen to wake_, so it is cut into slices of 100 ms, after which
            // the loop sees a stop or a request.
            const bool changed = changes->WaitForChange(kRequestPollMs);
            lock.lock();
            if (changed) nextLook = std::chrono::steady_clock::now();
        } else {
            wake_.wait_until(lock, nextLook,
                             [this] { return stopping_ || renewAsked_ || lookSoon_; });
        }
    }
}

FleetLook Fleet::Read() {
    const DeviceList list = DeviceLookup(*system_).ListDevices();
    FleetLook look;
    look.registryUnreadable = list.registryUnreadable;
    for (const FoundDevice& found : list.devices)
        look.devices.push_back(FleetDevice{found.usb.portPath, found});
    // Devices without a USB port compare equal, and the stable sort keeps them in the order of the
    // list.
    std::stable_sort(look.devices.begin(), look.devices.end(),
                     [](const FleetDevice& a, const FleetDevice& b) {
                         return UsbPortBefore(a.usbPort, b.usbPort);
                     });
    return look;
}

FleetLook Fleet::Look() {
    FleetLook look = Read();
    std::map<std::string, FoundDevice> placed;
    std::vector<FoundDevice> unplaced;
    for (const FleetDevice& device : look.devices) {
        if (device.usbPort.empty())
            unplaced.push_back(device.found);
        else
            placed.emplace(device.usbPort, device.found);
    }

    std::vector<FleetDevice> settled;
    std::vector<FleetDevice> changed;
    std::vector<FleetDevice> arrived;
    std::vector<FoundDevice> newlyUnplaced;
    Ports left;
    std::unique_lock lock(mutex_);
    // A system that cannot be read says nothing of the devices: the ports
    // stay as they are until a reading does.
    if (!look.registryUnreadable) {
        const auto now = std::chrono::steady_clock::now();
        for (auto at = ports_.begin(); at != ports_.end();) {
            Port& port = *at->second;
            const WorkState state = port.worker ? port.worker->State() : WorkState::Idle;
            const bool busy = state == WorkState::Busy;
            if (busy) {
                port.wasBusy = true;
            } else if (port.wasBusy) {
                port.wasBusy = false;
                port.settling = true;
                // The grace counts from the look that notices the end. A work that ended
                // MayRestart keeps its port for 5 s from then, any other work loses it at the
                // first look without the device.
                port.keptUntil = state == WorkState::MayRestart
                                     ? now + kRestartGrace
                                     : std::chrono::steady_clock::time_point{};
            }
            const auto seen = placed.find(at->first);
            if (seen == placed.end()) {
                port.present = false;
                if (busy || now < port.keptUntil) {
                    ++look.awayKept;
                    ++at;
                } else {
                    // The iterator moves on before its node is taken out, so the loop can
                    // continue, and the port changes maps without its worker being touched.
                    left.insert(ports_.extract(at++));
                }
                continue;
            }
            // Compared before the line below overwrites the last known mode.
            const bool otherMode = seen->second.mode != port.device.found.mode;
            port.present = true;
            port.device.found = seen->second;
            // Settling goes first, so a device that its work left in the other mode is reported
            // once, as settled and not also as changed. A change seen while busy is only stored.
            if (port.settling) {
                port.settling = false;
                settled.push_back(port.device);
            } else if (!busy && otherMode) {
                changed.push_back(port.device);
            }
            ++at;
        }
        for (const FleetDevice& device : look.devices)
            if (!device.usbPort.empty() && !ports_.contains(device.usbPort))
                arrived.push_back(device);
        std::vector<std::string> ttys;
        for (const FoundDevice& found : unplaced) {
            ttys.push_back(found.port.name);
            if (std::find(withoutUsbPort_.begin(), withoutUsbPort_.end(), found.port.name) ==
                withoutUsbPort_.end())
                newlyUnplaced.push_back(found);
        }
        // The list is replaced, not extended, so a tty that goes away and returns is reported
        // anew.
        withoutUsbPort_ = std::move(ttys);
    }
    // The listener may call LookSoon or WithWorker from the calls below, which would block if the
    // lock were still held.
    lock.unlock();

    listener_.Looked(look);
    // Ports that are gone give up their workers before any new worker is made.
    GiveUp(std::move(left));
    for (const FoundDevice& found : newlyUnplaced) listener_.WithoutUsbPort(found);
    for (const FleetDevice& device : settled) Replace(device.usbPort, listener_.Settled(device));
    for (const FleetDevice& device : changed) Replace(device.usbPort, listener_.Changed(device));
    for (const FleetDevice& device : arrived) {
        auto port = std::make_unique<Port>();
        port->device = device;
        // The caller learns of the port before its worker's first step.
        port->worker = listener_.Arrived(device);
        // What a work busy from its start does to the device is settled
        // once it is over.
        port->wasBusy = port->worker && port->worker->State() == WorkState::Busy;
        // Until the port is entered here, WithWorker answers false for it, even though its worker
        // exists.
        lock.lock();
        ports_.emplace(device.usbPort, std::move(port));
        lock.unlock();
    }
    return look;
}
