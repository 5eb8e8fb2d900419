#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "core/ConnectionCheck.h"
#include "core/DeviceState.h"
#include "core/LastUpdateRecord.h"
#include "core/UpdateObserver.h"
#include "discovery/DevicePort.h"
#include "discovery/DeviceRegistry.h"

// What the device thread tells its face, always on the device thread; the
// face hands it over to its own thread.
class DeviceListener : public UpdateObserver {
  public:
    virtual void Checked(const CheckResult& report) = 0;
};

// Runs the once-a-second connection check and the update on a thread of its
// own, one at a time, so the face's thread never waits on the device. The
// thread owns the serial port and the lookups; no check runs while an update
// does, so nothing else touches the port then. The registry is made on
// construction, so it sees MERVIX_SYSROOT as it is then.
class DeviceThread {
  public:
    // The first check comes firstCheckMs after construction.
    DeviceThread(DeviceListener& listener, bool allowDowngrade, int firstCheckMs = 100);
    // Over the given registry: a UsbPortRegistry for one device of several.
    DeviceThread(DeviceListener& listener, bool allowDowngrade, int firstCheckMs,
                 std::unique_ptr<DeviceRegistry> registry);
    // Waits for a running check or update to end.
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs the next check now instead of when it is due.
    void RequestCheck();
    // Writes image once the running check or update ends; without an image
    // the update ends at once as NoImage. A request while another has not
    // begun yet is ignored.
    void RequestUpdate(std::optional<FirmwareImage> image);
    // The last update's exchanges, phases and end (with the device's return),
    // for a report; from any thread. nullopt before the first update.
    std::optional<RecordedUpdate> LastUpdate() const;

    // Stops the checks while other threads work the devices one by one:
    // returns once no check runs and the port is closed. An update asked for
    // while held waits for Resume.
    void Hold();
    // Lets the checks run again, the first at once.
    void Resume();

  private:
    struct Shared;
    void Run();
    void RunUpdate(const std::optional<FirmwareImage>& image);
    const std::vector<FoundDevice>& ListedDevices(StateKind checked);

    DeviceListener& listener_;
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
};
