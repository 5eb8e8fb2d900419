/*
 * Turns a table row into options for the simulated device, and expected texts into ones that can
 * be compared with the tool's output. The shorthands start from the defaults of DeviceSetup and
 * change only what they are given. OptionsFor carries over all but the unplugged flag, which the
 * caller has to act on once the simulator runs.
 */
#include "CliScenario.h"

#include <chrono>
#include <thread>

DeviceSetup Running(const std::string& version, int hardwareType) {
    DeviceSetup setup;
    setup.version = version;
    setup.hardwareType = hardwareType;
    return setup;
}

DeviceSetup WithFault(const std::string& fault) {
    DeviceSetup setup;
    setup.faults.push_back(fault);
    return setup;
}

DeviceSetup Devices(int count) {
    DeviceSetup setup;
    setup.devices = count;
    return setup;
}

DeviceSetup Unplugged() {
    DeviceSetup setup;
    setup.unplugged = true;
    return setup;
}

SimOptions OptionsFor(const DeviceSetup& setup) {
    SimOptions options;
    options.version = setup.version;
    options.hardwareType = setup.hardwareType;
    options.devices = setup.devices;
    options.faults = setup.faults;
    options.timingScale = 0.0;
    return options;
}

std::vector<std::string> SettledCommands(SimDevice& sim, int device, std::size_t expected) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // On timeout the commands received so far are returned, so the caller's comparison fails
    // instead of the test hanging.
    while (sim.ReceivedCommands(device).size() < expected &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return sim.ReceivedCommands(device);
}

std::string WithPort(const std::string& text, const std::string& port) {
    std::string result = text;
    const std::string marker = "%port%";
    for (auto at = result.find(marker); at != std::string::npos; at = result.find(marker, at)) {
        result.replace(at, marker.size(), port);
        // Continues after the inserted name: a port that itself contained the marker would
        // otherwise be replaced without end.
        at += port.size();
    }
    return result;
}

std::vector<std::string> WithPort(const std::vector<std::string>& lines, const std::string& port) {
    std::vector<std::string> result;
    for (const std::string& line : lines) result.push_back(WithPort(line, port));
    return result;
}
