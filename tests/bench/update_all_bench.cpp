// "mervix-update update --all" against 1 and then N simulated devices: the
// wall time of N devices against one device's, and the tool's CPU time (its
// process, all its workers) as a share of the wall time.
//
//   update_all_bench [devices (8)] [rounds (3)] [re-enumeration ms (200)]
//
// The devices' flash timings are zero, so the wall time is the protocol's own
// pauses, the devices' restarts and the tool's waits; a tool that served its
// devices one after the other would take N times one device's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "SimDevice.h"
#include "serial/Deadline.h"

extern char** environ;

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
};

double Ms(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// One run of the tool with its output thrown away; false unless it ends with 0.
bool RunTool(const std::string& root, Run& run) {
    setenv("MERVIX_SYSROOT", root.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char tool[] = MERVIX_UPDATE_BINARY;
    char json[] = "--json";
    char update[] = "update";
    char all[] = "--all";
    char* arguments[] = {tool, json, update, all, nullptr};
    pid_t pid = -1;
    const std::int64_t start = NowMilliseconds();
    const int spawned = posix_spawn(&pid, tool, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("MERVIX_SYSROOT");
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.wallMs = static_cast<double>(NowMilliseconds() - start);
    run.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunRound(int devices, int reenumerationMs, Run& run) {
    SimOptions options;
    options.devices = devices;
    options.timingScale = 0.0;
    options.reenumerationDelayMs = reenumerationMs;
    SimDevice sim(options);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    for (int d = 0; d < devices; ++d) {
        if (!sim.WaitState(SimState::Application, d)) return false;
    }
    if (!RunTool(sim.Root(), run)) {
        std::fprintf(stderr, "%d devices: the tool did not end with 0\n", devices);
        return false;
    }
    for (int d = 0; d < devices; ++d) {
        if (sim.Version(d) != "3.33") {
            std::fprintf(stderr, "device %d was not updated\n", d);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int devices = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int reenumerationMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 200;

    std::vector<double> ratios, oneWalls, manyWalls, cpuShares;
    for (int i = 0; i < rounds; ++i) {
        Run one, many;
        if (!RunRound(1, reenumerationMs, one) || !RunRound(devices, reenumerationMs, many))
            return 1;
        const double ratio = many.wallMs / one.wallMs;
        const double share = 100.0 * many.cpuMs / many.wallMs;
        std::printf(
            "round %d: 1 device %.0f ms (tool cpu %.0f ms); %d devices %.0f ms (tool cpu %.0f "
            "ms); wall ratio %.3f; tool cpu %.2f%% of wall\n",
            i + 1, one.wallMs, one.cpuMs, devices, many.wallMs, many.cpuMs, ratio, share);
        ratios.push_back(ratio);
        oneWalls.push_back(one.wallMs);
        manyWalls.push_back(many.wallMs);
        cpuShares.push_back(share);
    }
    std::printf(
        "median of %d: 1 device %.0f ms, %d devices %.0f ms, wall ratio %.3f (goal <= 1.3), "
        "tool cpu %.2f%% of wall (goal <= 2%%, max %.2f%%)\n",
        rounds, Median(oneWalls), devices, Median(manyWalls), Median(ratios), Median(cpuShares),
        *std::max_element(cpuShares.begin(), cpuShares.end()));
    return 0;
}
