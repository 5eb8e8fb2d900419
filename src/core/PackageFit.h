#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/FirmwareVersion.h"
#include "package/Metainfo.h"

// The instance ids a device is known by, most general first:
// "USB\VID_2341&PID_804D" (every device of the family), its model's
// ("USB\VID_2341&PID_804D&MODEL_MERVIX-3G") and its hardware number's
// ("USB\VID_2341&PID_804D&HW_1"), as "ver;" reports them.
std::vector<std::string> DeviceInstanceIds(std::int32_t hardwareType);

enum class PackageFitEnd {
    Fits,
    OtherDevice,        // none of the package's GUIDs is one of the device's
    NeedsOtherVersion,  // the device's running firmware does not meet the package's requirement
};

// Whether a package fits a device, and when not, a sentence naming both the
// package's and the device's identity, without its end: the face adds what
// it did ("so nothing was sent to it.").
struct PackageFit {
    PackageFitEnd end = PackageFitEnd::Fits;
    std::string sentence;
};

// Compares the package's provided GUIDs with those of the device's instance
// ids, and its requirements with the firmware the device runs.
PackageFit CheckPackageFit(const Metainfo& metainfo, const FirmwareVersion& running,
                           std::int32_t hardwareType);
