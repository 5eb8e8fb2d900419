#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "bootloader/FirmwareImage.h"
#include "core/DeviceThread.h"
#include "core/Fleet.h"
#include "core/UpdateObserver.h"
#include "discovery/DeviceRegistry.h"

// What the bench tells its face, on the bench's threads; the face hands it
// over to its own thread. A device is named by its USB port path.
class BenchListener {
  public:
    virtual ~BenchListener() = default;

    // At every look at the system: the devices attached, in either mode,
    // whether or not their USB port can be told.
    virtual void DevicesCounted(int count) = 0;
    // Only while the devices are worked one by one: a USB port has got its
    // own device thread, or lost it (its device gone, its update over).
    virtual void PortArrived(const std::string& usbPort) = 0;
    virtual void PortLeft(const std::string& usbPort) = 0;
    // What that port's device thread reports.
    virtual void PortChecked(const std::string& usbPort, const CheckResult& report) = 0;
    virtual void PortPhase(const std::string& usbPort, UpdatePhase phase) = 0;
    virtual void PortProgress(const std::string& usbPort, const UpdateProgress& progress) = 0;
    virtual void PortEnded(const std::string& usbPort, const UpdateOutcome& outcome) = 0;
};

// Several devices side by side, for the windows' rows: on the fleet, a
// device thread for each USB port, so that each device is checked and
// updated on its own and any number of updates run at once, while devices
// come and go around them. Each port's thread sees only the device on its
// port (its own lookups over a UsbPortRegistry), so the version rule, the
// update and the wait for the device's return are exactly those of one
// device. The fleet counts the devices at every look; the face decides from
// the count when to work per port and when to go back to the one device
// thread of a single device, which the bench holds meanwhile.
class DeviceBench final : private FleetListener {
  public:
    // single: the window's own device thread, held while the ports have
    // theirs.
    DeviceBench(BenchListener& listener, DeviceThread& single, bool allowDowngrade);
    // Waits for the ports' running checks and updates to end.
    ~DeviceBench() override;
    DeviceBench(const DeviceBench&) = delete;
    DeviceBench& operator=(const DeviceBench&) = delete;

    // Holds the single device thread, then gives every USB port with a
    // device its own thread. Returns at once; the work follows on the
    // fleet's thread.
    void WorkPerPort();
    // Ends the ports' threads (none of them is updating: the face asks this
    // only then) and lets the single device thread check again.
    void WorkAsOne();
    // Writes image to the device on usbPort, as DeviceThread::RequestUpdate
    // does; ignored when the port has no thread (its device has just left:
    // PortLeft follows, or has come already).
    void RequestUpdate(const std::string& usbPort, std::optional<FirmwareImage> image);

  private:
    class PortWork;

    void Looked(const FleetLook& look) override;
    std::unique_ptr<PortWorker> Arrived(const FleetDevice& device) override;
    std::unique_ptr<PortWorker> Settled(const FleetDevice&) override { return nullptr; }
    // A port's own device thread tells its changes.
    std::unique_ptr<PortWorker> Changed(const FleetDevice&) override { return nullptr; }
    void Left(const std::string& usbPort) override;
    // Counted, never worked one by one.
    void WithoutUsbPort(const FoundDevice&) override {}
    void Renewed() override;

    BenchListener& listener_;
    DeviceThread& single_;
    bool allowDowngrade_;

    std::mutex mutex_;
    bool perPortAsked_ = false;
    // On the fleet's thread only: as the last renewal made it, and the ports
    // the listener has been told of.
    bool perPort_ = false;
    std::set<std::string> told_;
    std::unique_ptr<Fleet> fleet_;  // last: stopped before the rest goes
};
