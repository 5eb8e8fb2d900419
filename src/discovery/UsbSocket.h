#pragma once

#include <string>
#include <string_view>
#include <vector>

// A USB port path in the words of the sockets a person sees: "Port 1.4" is
// socket 4 of the hub plugged into the computer's port 1. Linux paths
// ("1-1.4", bus 1) name the bus too when it is not the first; Windows
// location paths ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)") give
// the ports from the root hub on. A path of neither form is shown as it is.
struct UsbSocket {
    std::string label;
    // For ordering sockets as they sit: 1.2 before 1.10.
    std::vector<long> numbers;
};

UsbSocket UsbSocketOf(std::string_view usbPortPath);
