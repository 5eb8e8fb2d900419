// Cost of one CheckDevice (and one bootloader FindDevice) call on a generated
// sysfs tree of 64 ttys, 32 of them on USB devices.
//
//   lookup_bench [calls]      (default 2000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Wall time of each call, sorted, and the process CPU time per call (user +
// system; less disturbed by other load on the machine).
template <typename Call>
void TimeCalls(const char* what, int calls, Call call) {
    std::vector<double> micros;
    micros.reserve(calls);
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        call();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double cpuMicros = 1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::sort(micros.begin(), micros.end());
    std::printf("%-20s median %8.1f us   p90 %8.1f us   min %8.1f us   cpu %8.1f us   (%d calls)\n",
                what, micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.front(),
                cpuMicros / calls, calls);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    SysfsTree tree;
    BuildTree(tree);
    SysfsDeviceRegistry registry(tree.Root());
    DeviceLookup lookup(registry);

    const DeviceSearch found = lookup.CheckDevice().search;
    if (found.outcome != DeviceSearchOutcome::Found || found.device.port.name != "/dev/ttyUSB17") {
        std::fprintf(stderr, "unexpected lookup result: %s\n", found.device.port.name.c_str());
        return 1;
    }
    TimeCalls("CheckDevice", calls, [&] { lookup.CheckDevice(); });
    TimeCalls("FindDevice (bootloader)", calls, [&] { lookup.FindDevice(DeviceMode::Bootloader); });
    return 0;
}
