#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/ExitCode.h"

struct FirmwareVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;

    bool operator==(const FirmwareVersion&) const = default;
};

// "v3.30": decimal numbers without leading zeros, as the status text writes them.
std::string VersionText(const FirmwareVersion& version);

// What one connection check left on the view, read as the tool reports it.
struct DeviceStatus {
    std::string text;                        // the status text, exactly as the window shows it
    bool connected = false;                  // the success text
    std::optional<FirmwareVersion> version;  // the device's, when connected
    std::string model;                       // "MERVIX-3G", when connected
    bool updateOffered = false;              // the window's update button
    std::string accessHint;                  // empty unless the system refused the port
};

// The status text's outcome: connected (Success), NotDetected, MultipleDevices,
// InBootloader or CannotConnect (also for an empty text, when the check could not finish).
ExitCode StatusExitCode(const std::string& statusText);
