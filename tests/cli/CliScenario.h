#pragma once

#include <string>
#include <vector>

#include "SimDevice.h"
#include "ToolProcess.h"

// The simulated device set up for one run of the tool.
struct DeviceSetup {
    std::string version = "3.30";
    int hardwareType = 1;
    int devices = 1;
    std::vector<std::string> faults;
    bool unplugged = false;  // started, then unplugged: nothing on the bus
};

// The table rows' shorthands.
DeviceSetup Running(const std::string& version, int hardwareType = 1);
DeviceSetup WithFault(const std::string& fault);
DeviceSetup Devices(int count);
DeviceSetup Unplugged();

SimOptions OptionsFor(const DeviceSetup& setup);

// The commands device `device` has received, once the simulator's record has
// settled: it records a command a moment after the command's last byte, so
// this waits (up to 5 s) for `expected` of them, then a little longer for any
// surplus.
std::vector<std::string> SettledCommands(SimDevice& sim, int device, std::size_t expected);

// "%port%" in an expected text stands for the device's port name.
std::string WithPort(const std::string& text, const std::string& port);
std::vector<std::string> WithPort(const std::vector<std::string>& lines, const std::string& port);
