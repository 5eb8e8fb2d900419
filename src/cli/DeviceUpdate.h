#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/DeviceSession.h"
#include "cli/Report.h"
#include "core/DeviceState.h"
#include "core/ExitCode.h"
#include "core/FirmwareVersion.h"
#include "discovery/DeviceRegistry.h"

struct ImageChoice;

// How one device's update ended, and what the device said on the way.
struct DeviceEnd {
    ExitCode code = ExitCode::Internal;
    // The version it runs at the end, when that is known.
    std::optional<FirmwareVersion> version;
    DeviceState checked;   // the check before the update
    DeviceState returned;  // the check that found it back after a write
};

// The session of one device, over every port or only over one USB port
// (over the given system registry, else a new one).
std::unique_ptr<DeviceSession> SessionFor(const std::string& usbPortPath,
                                          const std::optional<FirmwareVersion>& version,
                                          bool downgrade,
                                          std::shared_ptr<DeviceRegistry> system = nullptr);

// Connects, writes the chosen image when the version rule offers it (a
// device waiting in its bootloader straight away), and confirms the return:
// the whole update of one device, reported as it goes. A firmware package's
// requirements are checked against what the device said before anything is
// sent to it, and its release shown.
DeviceEnd UpdateDevice(DeviceSession& session, const ImageChoice& choice, Report& report);
