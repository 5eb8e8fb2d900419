// Cost of waiting: a 1000 ms PortRead that gets no byte, and one that wants
// 2 bytes while only 1 is waiting, on a real pseudo-terminal. Reports wall
// time, CPU time as a share of wall time and the overshoot past the deadline.
//
//   serial_bench [rounds]   (default 10)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "PtyPeer.h"
#include "TestHost.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

namespace {

struct Figures {
    std::vector<double> walls, cpuShares, overshoots;
};

// One timed-out PortRead of `wanted` bytes; `waiting` bytes are queued first.
bool Round(TestHost& host, PtyPeer& peer, std::uint32_t wanted, int waiting, Figures& figures) {
    constexpr std::int32_t TimeoutMs = 1000;
    PortWrite(host, "", 0, true);
    if (waiting > 0) {
        peer.Send(std::string(static_cast<std::size_t>(waiting), 'w'));
        const Deadline settle = DeadlineAfter(5000);
        while (host.port.InputCount() < waiting && !DeadlineReached(settle))
            host.port.WaitForInput(1);
    }
    unsigned char buffer[4] = {};
    const double cpuBefore = CpuSeconds();
    const std::int64_t start = NowMilliseconds();
    const std::int32_t got = PortRead(host, buffer, wanted, TimeoutMs);
    const std::int64_t wall = NowMilliseconds() - start;
    const double cpu = CpuSeconds() - cpuBefore;
    if (got != waiting) {
        std::fprintf(stderr, "PortRead returned %d, expected %d\n", got, waiting);
        return false;
    }
    figures.walls.push_back(static_cast<double>(wall));
    figures.cpuShares.push_back(100.0 * cpu * 1000.0 / static_cast<double>(wall));
    figures.overshoots.push_back(static_cast<double>(wall - TimeoutMs));
    return true;
}

void Report(const char* what, const Figures& f) {
    std::printf(
        "%s x %zu: median wall %.1f ms, median cpu %.3f%% of wall (max %.3f%%), "
        "median overshoot %.1f ms (max %.1f ms)\n",
        what, f.walls.size(), Median(f.walls), Median(f.cpuShares),
        *std::max_element(f.cpuShares.begin(), f.cpuShares.end()), Median(f.overshoots),
        *std::max_element(f.overshoots.begin(), f.overshoots.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    PtyPeer peer;
    TestHost host;
    host.port.SetPort(peer.SlavePath());
    host.port.Open();

    Figures idle, partial;
    for (int i = 0; i < rounds; ++i)
        if (!Round(host, peer, 1, 0, idle)) return 1;
    for (int i = 0; i < rounds; ++i)
        if (!Round(host, peer, 2, 1, partial)) return 1;
    Report("PortRead 1 byte, 1000 ms, no byte comes      ", idle);
    Report("PortRead 2 bytes, 1000 ms, 1 byte waiting    ", partial);
    return 0;
}
