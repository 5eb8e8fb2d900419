// A whole firmware update of the simulated device with its flash timings at
// zero: wall time from the click to the reset, against the protocol's floor
// (two 50 ms pauses per block), and the process's CPU time as a share of it.
//
//   update_bench [rounds] [re-enumeration ms]   (defaults 3 and 200)
//
// The wall time includes the device's restart into its bootloader, which is
// the device's own time: "restart" is taken from the simulator's record
// (from its "Success!" reply to its bootloader port appearing), and
// "transfer" is the wall time less that.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "SimDevice.h"
#include "bootloader/BootloaderCommands.h"
#include "bootloader/FirmwareImage.h"
#include "core/ConnectionCheck.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdateObserver.h"
#include "core/UpdateProcedure.h"
#include "serial/Deadline.h"

namespace {

class QuietObserver : public UpdateObserver {
  public:
    void Phase(UpdatePhase, const PhaseFacts&) override {}
    void Progress(const UpdateProgress&) override {}
    void Ended(const UpdateOutcome& outcome) override {
        if (outcome.end != UpdateEnd::Complete)
            std::fprintf(stderr, "%s\n", UpdateEndMessage(outcome, "try again").c_str());
    }
};

struct Round {
    double wallMs;
    double restartMs;
    double cpuShare;
};

// From the simulator's record: the device's time from its restart reply to
// its bootloader port appearing; negative when the record lacks either.
double DeviceRestartMs(const SimDevice& sim) {
    std::int64_t replied = -1;
    std::int64_t appeared = -1;
    for (const SimRecordEntry& entry : sim.Record()) {
        if (replied < 0 && entry.direction == "tx" && entry.text.rfind("Success!", 0) == 0) {
            replied = entry.timeMs;
        }
        if (appeared < 0 && entry.direction == "event" &&
            entry.text.rfind("bootloader appears", 0) == 0) {
            appeared = entry.timeMs;
        }
    }
    return replied >= 0 && appeared >= replied ? static_cast<double>(appeared - replied) : -1.0;
}

bool RunOnce(const std::vector<std::uint8_t>& bytes, int reenumerationMs, Round& round) {
    SimOptions options;
    options.timingScale = 0.0;
    options.reenumerationDelayMs = reenumerationMs;
    SimDevice sim(options);
    if (!sim.Start() || !sim.WaitState(SimState::Application)) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);
    SystemUpdaterCore updater;
    UpdaterCore& core = updater.core;
    QuietObserver observer;
    try {
        core.comPort.SetPort(sim.PortName());
        core.comPort.Open();
    } catch (const ComPortError& error) {
        std::fprintf(stderr, "open %s: %s\n", sim.PortName().c_str(), error.what());
        return false;
    }

    const double cpuBefore = CpuSeconds();
    const std::int64_t start = NowMilliseconds();
    const UpdateOutcome outcome = RunFirmwareUpdate(core, FirmwareImage(bytes), observer);
    const std::int64_t wall = NowMilliseconds() - start;
    const double cpu = CpuSeconds() - cpuBefore;
    sim.Stop();
    unsetenv("MERVIX_SYSROOT");
    if (outcome.end != UpdateEnd::Complete) return false;
    round.restartMs = DeviceRestartMs(sim);
    if (round.restartMs < 0) {
        std::fprintf(stderr, "the simulator's record lacks the restart\n");
        return false;
    }
    round.wallMs = static_cast<double>(wall);
    round.cpuShare = 100.0 * cpu * 1000.0 / static_cast<double>(wall);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int reenumerationMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 200;
    const std::optional<FirmwareImage> carried = FirmwareImage::LoadEmbedded();
    if (!carried) {
        std::fprintf(stderr, "this executable carries no firmware image\n");
        return 1;
    }
    const std::vector<std::uint8_t> bytes(carried->Bytes().begin(), carried->Bytes().end());
    const std::size_t blocks = (bytes.size() + BlockSize - 1) / BlockSize;
    const double floorMs = static_cast<double>(blocks) * 100.0;

    std::vector<double> walls, restarts, transfers, ratios, cpuShares;
    for (int i = 0; i < rounds; ++i) {
        Round round{};
        if (!RunOnce(bytes, reenumerationMs, round)) {
            std::fprintf(stderr, "round %d: the update did not complete\n", i + 1);
            return 1;
        }
        const double transfer = round.wallMs - round.restartMs;
        std::printf(
            "round %d: wall %.0f ms, device restart %.0f ms, transfer %.0f ms, ratio %.3f, "
            "cpu %.2f%% of wall\n",
            i + 1, round.wallMs, round.restartMs, transfer, transfer / floorMs, round.cpuShare);
        walls.push_back(round.wallMs);
        restarts.push_back(round.restartMs);
        transfers.push_back(transfer);
        ratios.push_back(transfer / floorMs);
        cpuShares.push_back(round.cpuShare);
    }
    std::printf(
        "image %zu bytes, %zu blocks; floor %.0f ms (%zu x 100 ms of pauses); simulator "
        "re-enumeration delay %d ms\nmedian of %d: wall %.0f ms, device restart %.0f ms, "
        "transfer %.0f ms, transfer/floor %.3f, cpu %.2f%% of wall (max %.2f%%)\n",
        bytes.size(), blocks, floorMs, blocks, reenumerationMs, rounds, Median(walls),
        Median(restarts), Median(transfers), Median(ratios), Median(cpuShares),
        *std::max_element(cpuShares.begin(), cpuShares.end()));
    return 0;
}
