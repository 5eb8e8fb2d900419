// A bench of N simulated devices on one hub, served by "update --all" and by
// "watch --update", against a single "update" of one device in the same
// round: the wall time of N devices against one device's, and the tool's CPU
// time per device update against the single update's. The simulator's own
// CPU share is printed too, to show that it kept up with N devices.
//
//   fleet_bench [devices (100)] [rounds (3)] [re-enumeration ms (200)]
//
// The devices' flash timings are zero, so the wall time is the protocol's own
// pauses, the devices' restarts and the tool's waits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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
    double simCpuMs = 0;
};

double Ms(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// The simulator's CPU time so far, from /proc.
double ProcessCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = end + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are the 14th and 15th fields; fields[0] is the 3rd.
    if (fields.size() < 13) return 0;
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    return 1000.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t LineCount(const std::string& path) {
    std::ifstream file(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
}

// Runs the tool with its output thrown away. done, when given, is polled
// while it runs: once it holds, the wall time is taken and the tool is sent
// SIGINT. False unless the tool ends with 0.
bool RunTool(const std::string& root, std::vector<std::string> words, Run& run,
             const std::function<bool()>& done = {}) {
    setenv("MERVIX_SYSROOT", root.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    words.insert(words.begin(), MERVIX_UPDATE_BINARY);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const std::int64_t start = NowMilliseconds();
    const int spawned =
        posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("MERVIX_SYSROOT");
    if (spawned != 0) return false;
    if (done) {
        const std::int64_t limit = start + 120000;
        while (!done() && NowMilliseconds() < limit) SleepUntil(NowMilliseconds() + 5);
        run.wallMs = static_cast<double>(NowMilliseconds() - start);
        kill(pid, SIGINT);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    if (!done) run.wallMs = static_cast<double>(NowMilliseconds() - start);
    run.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Face { Single, UpdateAll, WatchUpdate };

bool RunRound(Face face, int devices, int reenumerationMs, Run& run) {
    SimOptions options;
    options.devices = devices;
    options.timingScale = 0.0;
    options.reenumerationDelayMs = reenumerationMs;
    SimDevice sim(options);
    if (!sim.Start(60000)) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    for (int d = 0; d < devices; ++d) {
        if (!sim.WaitState(SimState::Application, d)) return false;
    }
    const double simBefore = ProcessCpuMs(sim.Pid());
    bool ended = false;
    if (face == Face::WatchUpdate) {
        const std::string record = sim.Root() + "/units.jsonl";
        ended = RunTool(sim.Root(), {"--json", "watch", "--update", "--record", record}, run,
                        [&] { return LineCount(record) >= static_cast<std::size_t>(devices); });
    } else if (face == Face::UpdateAll) {
        ended = RunTool(sim.Root(), {"--json", "update", "--all"}, run);
    } else {
        ended = RunTool(sim.Root(), {"--json", "update"}, run);
    }
    run.simCpuMs = ProcessCpuMs(sim.Pid()) - simBefore;
    if (!ended) {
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

struct Figures {
    std::vector<double> wallRatios, cpuPerDeviceRatios, simShares;
};

void Note(const char* name, const Run& one, const Run& many, int devices, Figures& figures) {
    const double ratio = many.wallMs / one.wallMs;
    const double perDevice = many.cpuMs / devices;
    const double simShare = 100.0 * many.simCpuMs / many.wallMs;
    std::printf(
        "  %-14s %d devices %.0f ms (wall ratio %.3f); tool cpu %.0f ms, %.1f ms per device "
        "(%.2f of one update's); simulator cpu %.0f%% of wall\n",
        name, devices, many.wallMs, ratio, many.cpuMs, perDevice, perDevice / one.cpuMs,
        many.simCpuMs > 0 ? simShare : 0.0);
    figures.wallRatios.push_back(ratio);
    figures.cpuPerDeviceRatios.push_back(perDevice / one.cpuMs);
    figures.simShares.push_back(simShare);
}

void Summary(const char* name, const Figures& figures) {
    std::printf(
        "median %-14s wall ratio %.3f (goal <= 1.3); tool cpu per device %.2f of one update's "
        "(goal <= 1); simulator cpu %.0f%% of wall\n",
        name, Median(figures.wallRatios), Median(figures.cpuPerDeviceRatios),
        Median(figures.simShares));
}

}  // namespace

int main(int argc, char** argv) {
    const int devices = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int reenumerationMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 200;

    Figures all, watch;
    for (int i = 0; i < rounds; ++i) {
        Run one, updateAll, watchUpdate;
        if (!RunRound(Face::Single, 1, reenumerationMs, one) ||
            !RunRound(Face::UpdateAll, devices, reenumerationMs, updateAll) ||
            !RunRound(Face::WatchUpdate, devices, reenumerationMs, watchUpdate))
            return 1;
        std::printf("round %d: update of 1 device %.0f ms, tool cpu %.0f ms\n", i + 1, one.wallMs,
                    one.cpuMs);
        Note("update --all", one, updateAll, devices, all);
        Note("watch --update", one, watchUpdate, devices, watch);
    }
    Summary("update --all", all);
    Summary("watch --update", watch);
    return 0;
}
