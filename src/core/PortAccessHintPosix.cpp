#include <sys/stat.h>

#include "common/OutsideText.h"
#include "common/SystemRoot.h"
#include "core/PortAccessHint.h"

std::string PortAccessHint(const std::string& portName) {
    return "No permission to open " + portName +
           ": install the udev rule (see README) and replug the device, or add your user to the "
           "port's group (usually 'dialout') and log in again.";
}

std::string RegistryAccessHint() {
    // A system root that is not there is no question of permission.
    const std::string root = SystemRoot();
    struct stat status {};
    if (!root.empty() && ::stat(root.c_str(), &status) != 0)
        return "The system root " + PrintableText(root) +
               " (MERVIX_SYSROOT) does not exist: point MERVIX_SYSROOT at a directory that "
               "holds sys/ and dev/, or unset it.";
    return "No permission to read the device list (/sys/class/tty): run the updater as a user "
           "who may read it, or check how /sys is mounted (a container may hide it).";
}

std::string PortRefusalCause() {
    return "no permission";
}
