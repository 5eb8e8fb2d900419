#include "core/PortAccessHint.h"

// Windows refuses a COM port that another program holds open: there is no
// permission to fix, but the user can close that program.
std::string PortAccessHint(const std::string& portName) {
    return "Windows refused to open " + portName +
           ": another program (a terminal, another updater) may be holding it. Close that "
           "program, or unplug the device and plug it back in.";
}

std::string RegistryAccessHint() {
    return "No permission to read the device list (SetupAPI): log in as a user who may list "
           "the devices, or start the updater outside a restricted session.";
}

std::string PortRefusalCause() {
    return "in use by another program";
}
