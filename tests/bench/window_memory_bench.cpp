// The window's memory with many devices against one: the real window,
// offscreen, against the simulated devices (the simulator runs in a process
// of its own), once with one device and once with N, each in a child process
// of this program that waits until the window shows every device, lets it
// run for two seconds and reports its resident set. The difference is what
// the rows, their device threads and their lookups cost.
//
//   QT_QPA_PLATFORM=offscreen window_memory_bench [devices (16)] [rounds (3)]
//   goal: N devices use at most 10 MB more than one (medians over the rounds)
//
// It fails only when a window does not show its devices in time.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "EventLoopWait.h"
#include "SimDevice.h"
#include "window/DeviceRowsPanel.h"
#include "window/MainWindow.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The child: the window over `devices` simulated devices; prints its
// resident set in KB once every device is shown.
int Child(int argc, char** argv, int devices) {
    SimOptions options;
    options.devices = devices;
    SimDevice sim(options);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }
    setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);
    QApplication app(argc, argv);
    MainWindow form({});
    form.show();
    const bool shown = RunUntil(
        [&] {
            if (devices == 1) return form.StatusText().endsWith(" - connected");
            const std::vector<DeviceRowView>& rows = form.RowsPanel()->View().rows;
            return static_cast<int>(rows.size()) == devices &&
                   std::all_of(rows.begin(), rows.end(),
                               [](const DeviceRowView& row) { return !row.version.empty(); });
        },
        30000);
    if (!shown) return 1;
    RunUntil([] { return false; }, 2000);
    std::printf("%ld\n", ResidentKb());
    return 0;
}

// Runs this program as a child for `devices`; its resident set in KB, or -1.
long MeasureChild(const char* self, int devices) {
    const std::string command = std::string(self) + " --child " + std::to_string(devices);
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long kb = -1;
    if (std::fscanf(child, "%ld", &kb) != 1) kb = -1;
    return pclose(child) == 0 ? kb : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, std::atoi(argv[2]));
    const int devices = argc > 1 ? std::atoi(argv[1]) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (devices < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: window_memory_bench [devices, at least 2] [rounds]\n");
        return 2;
    }
    std::vector<double> one, many;
    for (int round = 0; round < rounds; ++round) {
        const long single = MeasureChild(argv[0], 1);
        const long several = MeasureChild(argv[0], devices);
        if (single < 0 || several < 0) {
            std::fprintf(stderr, "round %d: a window did not show its devices\n", round + 1);
            return 1;
        }
        std::printf("round %d: 1 device %.1f MB, %d devices %.1f MB\n", round + 1,
                    static_cast<double>(single) / 1024, devices,
                    static_cast<double>(several) / 1024);
        one.push_back(static_cast<double>(single) / 1024);
        many.push_back(static_cast<double>(several) / 1024);
    }
    std::printf(
        "resident set: 1 device %.1f MB, %d devices %.1f MB: %.1f MB more (goal <= 10 MB)\n",
        Median(one), devices, Median(many), Median(many) - Median(one));
    return 0;
}
