// Cost of waiting: a 1000 ms PortRead that gets no byte, on a real
// pseudo-terminal. Reports wall time, CPU time as a share of wall time and
// the overshoot past the deadline.
//
//   serial_bench [rounds]   (default 10)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PtyPeer.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

namespace {

class BenchHost : public SerialHost {
  public:
    ComPort& SerialPort() override { return port; }
    void ScheduleImmediatePortCheck() override {}
    ComPort port;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    constexpr std::int32_t TimeoutMs = 1000;

    PtyPeer peer;
    BenchHost host;
    host.port.SetPort(peer.SlavePath());
    host.port.Open();

    std::vector<double> walls, cpuShares, overshoots;
    for (int i = 0; i < rounds; ++i) {
        unsigned char byte = 0;
        const double cpuBefore = CpuSeconds();
        const std::int64_t start = NowMilliseconds();
        const std::int32_t got = PortRead(host, &byte, 1, TimeoutMs);
        const std::int64_t wall = NowMilliseconds() - start;
        const double cpu = CpuSeconds() - cpuBefore;
        if (got != 0) {
            std::fprintf(stderr, "unexpected byte from the idle peer\n");
            return 1;
        }
        walls.push_back(static_cast<double>(wall));
        cpuShares.push_back(100.0 * cpu * 1000.0 / static_cast<double>(wall));
        overshoots.push_back(static_cast<double>(wall - TimeoutMs));
        std::printf("round %2d: wall %5lld ms, cpu %7.3f ms (%.3f%% of wall), overshoot %lld ms\n",
                    i + 1, static_cast<long long>(wall), cpu * 1000.0, cpuShares.back(),
                    static_cast<long long>(wall - TimeoutMs));
    }
    std::printf(
        "PortRead(1 byte, %d ms, no byte) x %d: median wall %.1f ms, median cpu %.3f%% of wall "
        "(max %.3f%%), median overshoot %.1f ms\n",
        TimeoutMs, rounds, Median(walls), Median(cpuShares),
        *std::max_element(cpuShares.begin(), cpuShares.end()), Median(overshoots));
    return 0;
}
