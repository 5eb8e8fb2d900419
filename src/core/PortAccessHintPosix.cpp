#include "core/PortAccessHint.h"

std::string PortAccessHint(const std::string& portName) {
    return "No permission to open " + portName +
           ": install the udev rule (see README) and replug the device, or add your user to the "
           "port's group (usually 'dialout') and log in again.";
}

std::string RegistryAccessHint() {
    return "No permission to read the device list (/sys/class/tty): run the updater as a user "
           "who may read it, or check how /sys is mounted (a container may hide it).";
}

std::string PortRefusalCause() {
    return "no permission";
}
