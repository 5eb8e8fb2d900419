#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bootloader/FirmwareImage.h"
#include "core/DeviceThread.h"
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
    virtual void PortChecked(const std::string& usbPort, const CheckReport& report) = 0;
    virtual void PortPhase(const std::string& usbPort, UpdatePhase phase) = 0;
    virtual void PortProgress(const std::string& usbPort, const UpdateProgress& progress) = 0;
    virtual void PortEnded(const std::string& usbPort, const UpdateOutcome& outcome) = 0;
};

// Several devices side by side: a device thread for each USB port, so that
// each device is checked and updated on its own and any number of updates
// run at once, while devices come and go around them. Each port's thread
// sees only the device on its port (its own lookups over a UsbPortRegistry),
// so the version rule, the update and the wait for the device's return are
// exactly those of one device. A watch thread looks at the system once a
// second (and whenever it changes) and counts the devices; the face decides
// from the count when to work per port and when to go back to the one
// device thread of a single device, which the bench holds meanwhile.
class DeviceBench {
  public:
    // single: the window's own device thread, held while the ports have
    // theirs.
    DeviceBench(BenchListener& listener, DeviceThread& single, bool allowDowngrade);
    // Waits for the ports' running checks and updates to end.
    ~DeviceBench();
    DeviceBench(const DeviceBench&) = delete;
    DeviceBench& operator=(const DeviceBench&) = delete;

    // Holds the single device thread, then gives every USB port with a
    // device its own thread. Returns at once; the work follows on the watch
    // thread.
    void WorkPerPort();
    // Ends the ports' threads (none of them is updating: the face asks this
    // only then) and lets the single device thread check again.
    void WorkAsOne();
    // Writes image to the device on usbPort, as DeviceThread::RequestUpdate
    // does; ignored when the port has no thread (its device has just left:
    // PortLeft follows, or has come already).
    void RequestUpdate(const std::string& usbPort, std::optional<FirmwareImage> image);

  private:
    class PortFacts;
    struct Port;

    void Run();
    void Look();
    // Destroys the ports taken out of the map, on the watch thread, with the
    // lock released: each waits for its running check.
    void EndPorts(std::map<std::string, std::unique_ptr<Port>> ports);

    BenchListener& listener_;
    DeviceThread& single_;
    bool allowDowngrade_;
    std::shared_ptr<DeviceRegistry> system_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool perPortAsked_ = false;
    bool perPort_ = false;  // as the watch thread has made it
    std::map<std::string, std::unique_ptr<Port>> ports_;
    std::thread watcher_;  // last: started once the rest is in place
};
