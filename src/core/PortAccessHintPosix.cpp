#include "core/PortAccessHint.h"

std::string PortAccessHint(const std::string& portName) {
    return "No permission to open " + portName +
           ": install the udev rule (see README) and replug the device, or add your user to the "
           "port's group (usually 'dialout') and log in again.";
}
