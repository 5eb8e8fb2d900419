#include "core/PortAccessHint.h"

// Windows refuses a COM port that another program holds; the status text
// already says the device cannot be reached, and there is no permission to fix.
std::string PortAccessHint(const std::string&) {
    return {};
}

std::string RegistryAccessHint() {
    return "No permission to read the device list (SetupAPI): log in as a user who may list "
           "the devices, or start the updater outside a restricted session.";
}
