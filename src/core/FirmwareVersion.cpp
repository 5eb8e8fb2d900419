#include "core/FirmwareVersion.h"

std::string VersionNumbers(const FirmwareVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::string VersionText(const FirmwareVersion& version) {
    return "v" + VersionNumbers(version);
}
