#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "discovery/DeviceLookup.h"

// How long a device asked to be unplugged and plugged back in is waited for.
inline constexpr std::int32_t ReplugWaitMs = 60000;

enum class ReplugWaitEnd {
    Back,      // a bootloader enumerated anew on the USB port; port names it
    TimedOut,  // none within the time
    Stopped,   // the user asked the program to stop
};

struct ReplugWait {
    ReplugWaitEnd end = ReplugWaitEnd::TimedOut;
    DevicePort port;
};

// The wait for the bootloader on one USB port to come back from being
// unplugged. Made before the user is asked, so that it knows the device as
// it was and no replug, however quick, slips by.
class ReplugWatch {
  public:
    ReplugWatch(DeviceLookup& lookup, std::string usbPortPath);

    // Waits up to timeoutMs. The device counts as back once it has been seen
    // gone from the port, or seen enumerated anew where the registry tells
    // enumerations apart (a replug between two looks), and is now there in
    // its bootloader. Sleeps until ports come or go where the registry
    // tells, and asks stopRequested at least every quarter second.
    ReplugWait Wait(std::int32_t timeoutMs, const std::function<bool()>& stopRequested);

  private:
    DeviceLookup& lookup_;
    std::string usbPortPath_;
    std::unique_ptr<DeviceChangeWatch> changes_;
    std::string enumeration_;  // the bus address it had; empty when unknown
    bool goneOnce_ = false;
};
