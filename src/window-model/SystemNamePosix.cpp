#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "window-model/SystemName.h"

namespace {

// The distribution's own name for itself, from os-release; empty when the
// file or the field is missing.
std::string DistributionName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            if (!line.starts_with("PRETTY_NAME=")) continue;
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

}  // namespace

std::string SystemName() {
    // The kernel's name, release and machine; its node name is the host's
    // and stays out.
    std::string kernel;
    utsname names{};
    if (uname(&names) == 0)
        kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    const std::string distribution = DistributionName();
    if (distribution.empty()) return kernel.empty() ? "unknown" : kernel;
    return kernel.empty() ? distribution : distribution + ", " + kernel;
}
