#pragma once

#include <cstdint>
#include <string>

// Result of a USB lookup. number follows the port-number convention:
// 0 no matching device, -1 matching devices on two or more ports, > 0 found.
// name is the platform's port name when number > 0 ("COM7", "/dev/ttyACM0");
// on Windows number is the COM number, on Linux a positive tag derived from
// the tty name (its trailing number + 1). Ports are told apart by name.
struct DevicePort {
    std::int32_t number = 0;
    std::string name;
};
