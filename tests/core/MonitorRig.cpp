/*
 * Runs connection checks against a simulated device and keeps what a window would show of them.
 * The constructor starts the simulator and points MERVIX_SYSROOT at its tree; each check then
 * stores its result and derives the view from it. The counting methods read the commands the
 * simulator has recorded, after a pause that lets late ones arrive.
 */
#include "MonitorRig.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/ConnectionCheck.h"

namespace {

// Far longer than the simulator needs to record a command it has received.
constexpr std::chrono::milliseconds RecordSettleTime(200);

// The registry and the port read MERVIX_SYSROOT, so it is set before either
// is made.
bool StartWithSysroot(SimDevice& sim) {
    // The simulator starts first, as its root is what the variable is set to. Either failure ends
    // up in started.
    if (!sim.Start()) return false;
    return setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1) == 0;
}

}  // namespace

MonitorRig::MonitorRig(SimOptions options)
    : sim(std::move(options)), started(StartWithSysroot(sim)) {
    core.offered = {3, 33};
}

MonitorRig::~MonitorRig() {
    unsetenv("MERVIX_SYSROOT");
}

long long MonitorRig::Check() {
    const auto start = std::chrono::steady_clock::now();
    last = RunConnectionCheck(core);
    view.state = last.state;
    view.statusText = StatusSentence(view.state);
    // A connected device alone does not enable the button; an update must be offered too.
    view.updateButtonEnabled = view.state.kind == StateKind::Connected && view.state.updateOffered;
    view.accessHint = view.state.accessHint;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

int MonitorRig::VersionQueries(int expected, int device) const {
    const auto count = [&] {
        const std::vector<std::string> received = sim.ReceivedCommands(device);
        return static_cast<int>(std::count(received.begin(), received.end(), "ver;"));
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (count() < expected && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waits even when the expected count is reached, so that a surplus query shows up in the final
    // count.
    std::this_thread::sleep_for(RecordSettleTime);
    return count();
}

std::size_t MonitorRig::SettledCommandCount(int device) const {
    std::this_thread::sleep_for(RecordSettleTime);
    return sim.ReceivedCommands(device).size();
}
