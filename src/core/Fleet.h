#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DeviceLookup.h"
#include "discovery/DeviceRegistry.h"

// After a work that failed a device may restart, once or twice (into its
// bootloader again): its USB port stays in the fleet, with its worker, while
// the device is away for this long after the work.
inline constexpr std::chrono::seconds kRestartGrace{5};

// Workers that look for their devices at the same time share one reading of
// the system within this age: one retry pause of the update procedure.
inline constexpr std::chrono::milliseconds kSharedScanAge{20};

// The sentence every face gives a device whose USB port cannot be told: it
// cannot be followed through its restarts beside other devices, so the fleet
// gives it no worker.
inline constexpr const char* kNoUsbPortAdvice =
    "Its USB port cannot be told, so it cannot be followed through its restarts beside other "
    "devices; update it while it is the only MERVIX attached.";

// Orders USB port paths as the sockets sit: "1-1.2" before "1-1.10", by the
// numbers in them; empty paths last.
bool UsbPortBefore(const std::string& a, const std::string& b);

// One MERVIX as the fleet last saw it: its USB port (empty where the system
// does not tell it) and what the system lists for it now, the tty it has
// at this moment included.
struct FleetDevice {
    std::string usbPort;
    FoundDevice found;
};

// What one look at the system found.
struct FleetLook {
    bool registryUnreadable = false;
    // Every MERVIX attached, in either mode, in USB port order; those whose
    // USB port cannot be told last.
    std::vector<FleetDevice> devices;
    // Ports whose devices are away in their work's restarts (or within the
    // grace after it), and still counted as attached.
    int awayKept = 0;
};

// How a port's work stands.
enum class WorkState {
    Idle,        // nothing running; the device is where the last work left it
    Busy,        // the device's absence is the work's own (an update's restarts)
    MayRestart,  // over, and its device may still restart (after a failure)
};

// The caller's work on one USB port, made when the port's device arrives.
// Destroying it ends the work (it waits for a running step to end) and
// gives the port up.
class PortWorker {
  public:
    virtual ~PortWorker() = default;
    // Asked at every look. While Busy the port is kept whether or not its
    // device is seen; after a work that ends MayRestart, for kRestartGrace.
    virtual WorkState State() const = 0;
};

// What the fleet tells its caller, always on the fleet's thread, one call at
// a time. A device is named by its USB port path.
class FleetListener {
  public:
    virtual ~FleetListener() = default;

    // Every look, with every device attached.
    virtual void Looked(const FleetLook& look) = 0;
    // A device on a USB port the fleet did not hold: its worker, or
    // nullptr to leave it unworked.
    virtual std::unique_ptr<PortWorker> Arrived(const FleetDevice& device) = 0;
    // The first sight of a port's device after its worker stopped being
    // busy, in whatever mode its work left it: a worker to replace the
    // one that finished, or nullptr to keep it.
    virtual std::unique_ptr<PortWorker> Settled(const FleetDevice& device) = 0;
    // A held port's device is seen in the other mode, outside its work: a
    // worker to replace the one it has, or nullptr to keep it.
    virtual std::unique_ptr<PortWorker> Changed(const FleetDevice& device) = 0;
    // A held port's device has gone; its worker has been destroyed.
    virtual void Left(const std::string& usbPort) = 0;
    // A device whose USB port cannot be told has appeared (by its tty);
    // it gets no worker (kNoUsbPortAdvice says why and what to do).
    virtual void WithoutUsbPort(const FoundDevice& device) = 0;
    // Every port was given up at Renew, and the next look takes each device
    // as an arrival.
    virtual void Renewed() = 0;
};

// "The MERVIX on each USB port", for every face: one reading of the system
// shared by all the ports' work, arrival, departure and change of mode per
// USB port, a device kept through its own restarts and while its worker is
// busy, and a worker per port made by the caller. A device whose USB port
// cannot be told is reported, never worked: nothing could tell it apart from
// another device after its restart.
class Fleet {
  public:
    // system: the registry every port's worker shares (its lookups go over
    // a UsbPortRegistry on it).
    Fleet(FleetListener& listener, std::shared_ptr<DeviceRegistry> system);
    // Stops the watch and ends every port's worker.
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    const std::shared_ptr<DeviceRegistry>& System() const { return system_; }

    // One look, a worker for each device, and the end of every worker: the
    // fleet of a single run over every attached device. Returns that look.
    FleetLook WorkOnce();

    // Looks at the system on a thread of its own at every change it tells
    // and at least every lookInterval, until Stop or destruction.
    void Watch(std::chrono::milliseconds lookInterval);
    // Ends the watch, then every port's worker (each sees its own stop).
    void Stop();
    // The next look comes at once (a worker has finished, say).
    void LookSoon();
    // Gives up every port on the watch's thread (their workers destroyed,
    // Left for each), then Renewed; the next look takes each device as an
    // arrival.
    void Renew();
    // Calls use with the worker on usbPort under the fleet's lock; false
    // when the port has none.
    bool WithWorker(const std::string& usbPort, const std::function<void(PortWorker&)>& use);

    // Every MERVIX attached now, read afresh through the shared reading and
    // told to no one: what a summary names each device by at its end.
    FleetLook AttachedNow();

  private:
    struct Port;
    struct InUsbPortOrder {
        bool operator()(const std::string& a, const std::string& b) const {
            return UsbPortBefore(a, b);
        }
    };
    using Ports = std::map<std::string, std::unique_ptr<Port>, InUsbPortOrder>;

    void Run(std::chrono::milliseconds lookInterval);
    FleetLook Look();
    FleetLook Read();
    void GiveUp(Ports ports);
    // Puts next in place of the port's worker, if the port is still held.
    void Replace(const std::string& usbPort, std::unique_ptr<PortWorker> next);
    // Ends the ports' workers in USB port order, each waited for.
    static void End(Ports ports);

    FleetListener& listener_;
    std::shared_ptr<DeviceRegistry> system_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool lookSoon_ = false;
    bool renewAsked_ = false;
    Ports ports_;
    std::vector<std::string> withoutUsbPort_;  // by tty, as last seen
    std::thread watcher_;
};
