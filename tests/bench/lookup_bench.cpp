// Cost of one FindDevicePort (and FindBootloaderPort) call on a generated
// sysfs tree of 64 ttys, 32 of them on USB devices.
//
//   lookup_bench [calls]      (default 2000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SysfsTree.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SysfsDeviceRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

void BuildTree(SysfsTree& tree) {
    for (int i = 0; i < 32; ++i) {
        SysfsTree::UsbDevice device;
        device.bus = 1 + i / 16;
        device.port = std::to_string(1 + i % 16);
        device.devnum = 2 + i;
        if (i != 17) {
            device.idVendor = "0403";
            device.idProduct = "6001";
            device.product = "USB Serial " + std::to_string(i);
        }
        tree.AddUsbSerialDevice(device, (i % 2 ? "ttyUSB" : "ttyACM") + std::to_string(i));
    }
    for (int i = 0; i < 32; ++i) tree.AddPlatformTty("ttyS" + std::to_string(i), i < 4 ? 4 : 0);
}

template <typename Call>
std::vector<double> TimeCalls(int calls, Call call) {
    std::vector<double> micros;
    micros.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        call();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

void Report(const char* what, const std::vector<double>& sorted) {
    std::printf("%-20s median %8.1f us   p90 %8.1f us   min %8.1f us   (%zu calls)\n", what,
                sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10], sorted.front(),
                sorted.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    SysfsTree tree;
    BuildTree(tree);
    SysfsDeviceRegistry registry(tree.Root());
    DeviceLookup lookup(registry);

    DevicePort port;
    lookup.FindDevicePort(port);
    if (port.name != "/dev/ttyUSB17") {
        std::fprintf(stderr, "unexpected lookup result: %d %s\n", port.number, port.name.c_str());
        return 1;
    }
    Report("FindDevicePort", TimeCalls(calls, [&] { lookup.FindDevicePort(port); }));
    Report("FindBootloaderPort", TimeCalls(calls, [&] { lookup.FindBootloaderPort(); }));
    return 0;
}
