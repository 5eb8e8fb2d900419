/*
 * Drives a simulator and an updater core through an update and reads back what the device
 * received. StartDevice has to come first, since it creates both objects the other methods use;
 * then come ConnectTo and RunUpdate, and the readers cut the simulator's record at the restart
 * request. A failed assertion in these helpers leaves only the helper, so the calling test goes
 * on.
 */
#include "UpdateTestSupport.h"

#include <cstdlib>

#include "StandInImage.h"
#include "bootloader/BootloaderCommands.h"
#include "bootloader/FirmwareImage.h"
#include "core/ConnectionCheck.h"
#include "core/UpdateProcedure.h"
#include "serial/Deadline.h"

// Also called between the cases of a table, so it has to cope with objects that were never made.
void UpdateOnSimulator::TearDown() {
    updater.reset();
    if (sim) sim->Stop();
    unsetenv("MERVIX_SYSROOT");
}

void UpdateOnSimulator::StartDevice(const SimOptions& options, int device) {
    sim = std::make_unique<SimDevice>(options);
    ASSERT_TRUE(sim->Start()) << sim->Error();
    // Set before the core is made, so that the core cannot look at the machine's own root.
    setenv("MERVIX_SYSROOT", sim->Root().c_str(), 1);
    updater = std::make_unique<SystemUpdaterCore>();
    if (device >= 0) ConnectTo(device);
}

void UpdateOnSimulator::ConnectTo(int device) {
    ASSERT_TRUE(sim->WaitState(SimState::Application, device));
    applicationPort = sim->PortName(device);
    ASSERT_FALSE(applicationPort.empty());
    updater->core.comPort.SetPort(applicationPort);
    updater->core.comPort.Open();
    ASSERT_TRUE(updater->core.comPort.Connected());
}

UpdateOutcome UpdateOnSimulator::RunUpdate(const std::vector<std::uint8_t>& bytes) {
    const std::int64_t start = NowMilliseconds();
    const UpdateOutcome outcome = RunFirmwareUpdate(updater->core, FirmwareImage(bytes), observer);
    tookMs = NowMilliseconds() - start;
    return outcome;
}

std::vector<std::string> UpdateOnSimulator::BootloaderCommands(int device) const {
    const std::vector<std::string> all = sim->ReceivedCommands(device);
    std::vector<std::string> commands;
    bool restarted = false;
    for (const std::string& command : all) {
        if (restarted) commands.push_back(command);
        // Set after the push, which keeps the restart request itself out of the list.
        if (command == "rst boot 3000;") restarted = true;
    }
    return commands;
}

std::vector<std::string> UpdateOnSimulator::BootloaderCommandsUpToReset(int device) const {
    const Deadline deadline = DeadlineAfter(10000);
    for (;;) {
        std::vector<std::string> commands = BootloaderCommands(device);
        const bool reset = !commands.empty() && commands.back() == ResetCommand;
        // On a timeout the caller gets what has arrived, and its comparison fails.
        if (reset || DeadlineReached(deadline)) return commands;
        SleepUntil(DeadlineAfter(20));
    }
}

std::vector<std::string> UpdateOnSimulator::BootloaderTrafficUpToReset(int device) const {
    // Called only for its wait.
    BootloaderCommandsUpToReset(device);
    std::vector<std::string> traffic;
    bool restarted = false;
    for (const SimRecordEntry& entry : sim->Record()) {
        if (entry.device != device || entry.direction != "rx") continue;
        if (restarted) traffic.push_back(entry.isData ? DataMarker(entry.byteCount) : entry.text);
        if (entry.text == "rst boot 3000;") restarted = true;
    }
    return traffic;
}

bool CarriesVersionMarker(std::size_t size) {
    return size >= standin::MinimumSize && size % standin::SizeGranule == 0;
}

std::vector<std::uint8_t> TestImage(std::size_t size, const std::string& version) {
    if (CarriesVersionMarker(size)) {
        // The version must contain a dot: "3.33" gives 3 and 33.
        const auto dot = version.find('.');
        return standin::Generate(std::stoi(version.substr(0, dot)),
                                 std::stoi(version.substr(dot + 1)), size);
    }
    std::vector<std::uint8_t> bytes(size);
    // Taken modulo 256: 7, 38, 69 and so on, repeating after 256 bytes.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}
