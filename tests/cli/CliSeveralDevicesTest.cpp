// Several MERVIX on one bench, end to end against four simulated devices:
// "list", one device chosen by its USB port, and "update --all" with the
// system handing tty names from one device to another.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CliScenario.h"
#include "JsonObject.h"
#include "PortAccessWithdrawn.h"
#include "SimDevice.h"
#include "SysfsTree.h"
#include "ToolProcess.h"
#include "bootloader/BootloaderCommands.h"
#include "core/Fleet.h"
#include "lock/DeviceLock.h"

namespace {

constexpr int kDevices = 4;

std::vector<std::uint8_t> CarriedImage() {
    std::ifstream file(MERVIX_IMAGE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The application area of the device's flash, as long as the carried image.
std::vector<std::uint8_t> FlashImage(SimDevice& sim, int device) {
    const std::vector<std::uint8_t> flash = sim.Flash(device);
    const std::size_t size = CarriedImage().size();
    if (flash.size() < 0x2000 + size) return {};
    return {flash.begin() + 0x2000, flash.begin() + 0x2000 + static_cast<std::ptrdiff_t>(size)};
}

std::vector<JsonObject> JsonLines(const std::string& out) {
    std::vector<JsonObject> objects;
    for (const std::string& line : Lines(out)) {
        const auto object = ParseJsonObjectLine(line);
        EXPECT_TRUE(object.has_value()) << line;
        if (object) objects.push_back(*object);
    }
    return objects;
}

class CliSeveralDevices : public testing::Test {
  protected:
    void SetUp() override {
        SimOptions options = OptionsFor(Devices(kDevices));
        sim_ = std::make_unique<SimDevice>(options);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        for (int d = 0; d < kDevices; ++d) ASSERT_TRUE(sim_->WaitReady(d));
    }

    std::vector<std::string> UsbPorts() {
        std::vector<std::string> paths;
        for (int d = 0; d < kDevices; ++d) paths.push_back(sim_->UsbPath(d));
        return paths;
    }

    std::vector<std::uint8_t> FlashImage(int device) { return ::FlashImage(*sim_, device); }

    std::unique_ptr<SimDevice> sim_;
};

TEST_F(CliSeveralDevices, ListShowsEveryDeviceWithItsUsbPort) {
    ASSERT_TRUE(sim_->SetFault(2, "ver-reply=SW 3.31, HW 2\\r"));
    const ToolRun run = RunTool({"list"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> paths = UsbPorts();
    std::vector<std::string> expected;
    for (int d = 0; d < kDevices; ++d) {
        ASSERT_FALSE(paths[d].empty()) << d;
        expected.push_back(paths[d] + "  application  " + sim_->PortName(d) +
                           (d == 2 ? "  MERVIX-4G  v3.31" : "  MERVIX-3G  v3.30"));
    }
    std::vector<std::string> lines = Lines(run.out);
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // A device waiting in its bootloader is listed with its mode; an absent one not at all.
    ASSERT_TRUE(sim_->PressResetTwice(3));
    ASSERT_TRUE(sim_->WaitState(SimState::Bootloader, 3));
    ASSERT_TRUE(sim_->Unplug(0));
    const ToolRun json = RunTool({"--json", "list"}, sim_->Root());
    EXPECT_EQ(json.exitCode, 0);
    std::map<std::string, std::string> modes;
    std::map<std::string, std::string> versions;
    std::map<std::string, std::string> serials;
    std::map<std::string, long long> hardware;
    for (const JsonObject& event : JsonLines(json.out)) {
        if (TextOf(event, "event") != "device") continue;
        modes[TextOf(event, "usb_port")] = TextOf(event, "mode");
        versions[TextOf(event, "usb_port")] = TextOf(event, "version");
        serials[TextOf(event, "usb_port")] = TextOf(event, "serial_number");
        if (event.count("hardware") != 0)
            hardware[TextOf(event, "usb_port")] = NumberOf(event, "hardware");
    }
    EXPECT_EQ(modes,
              (std::map<std::string, std::string>{
                  {paths[1], "application"}, {paths[2], "application"}, {paths[3], "bootloader"}}));
    // The version as "status" gives it, without the sentences' "v".
    EXPECT_EQ(versions, (std::map<std::string, std::string>{
                            {paths[1], "3.30"}, {paths[2], "3.31"}, {paths[3], ""}}));
    // Each unit by its USB serial number, in either mode; the hardware number
    // from the answer of the devices that run their application.
    EXPECT_EQ(serials,
              (std::map<std::string, std::string>{
                  {paths[1], "MX100001"}, {paths[2], "MX100002"}, {paths[3], "MX100003"}}));
    EXPECT_EQ(hardware, (std::map<std::string, long long>{{paths[1], 1}, {paths[2], 2}}));
}

// list goes by USB port, not by the tty each device has now, keeps its
// columns aligned, and says why a device could not be asked.
TEST_F(CliSeveralDevices, ListGoesByUsbPortAndNamesWhyADeviceWasNotAsked) {
    const std::vector<std::string> paths = UsbPorts();
    // The second device takes the first's tty and the other way round.
    ASSERT_TRUE(sim_->Unplug(0));
    ASSERT_TRUE(sim_->Unplug(1));
    ASSERT_TRUE(sim_->Plug(1));
    ASSERT_TRUE(sim_->WaitReady(1));
    ASSERT_TRUE(sim_->Plug(0));
    ASSERT_TRUE(sim_->WaitReady(0));
    ASSERT_TRUE(sim_->PressResetTwice(3));
    ASSERT_TRUE(sim_->WaitState(SimState::Bootloader, 3));
    ASSERT_EQ(::setenv("MERVIX_SYSROOT", sim_->Root().c_str(), 1), 0);
    DeviceLock otherUpdater;
    const DeviceLockOutcome locked = otherUpdater.Acquire(paths[2]);
    ::unsetenv("MERVIX_SYSROOT");
    ASSERT_EQ(locked, DeviceLockOutcome::Acquired);

    const ToolRun run = RunTool({"list"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  paths[0] + "  application  " + sim_->PortName(0) + "  MERVIX-3G  v3.30",
                  paths[1] + "  application  " + sim_->PortName(1) + "  MERVIX-3G  v3.30",
                  paths[2] + "  application  " + sim_->PortName(2) +
                      "  (in use: an update is in progress)",
                  paths[3] + "  bootloader   " + sim_->PortName(3)}));

    // Without permission on the second device's port (as root: on every port).
    ToolRun refused;
    ToolRun json;
    {
        PortAccessWithdrawn withdrawn(sim_->Root(), sim_->PortName(1));
        ASSERT_TRUE(withdrawn.Withdrawn());
        refused = RunTool({"list"}, sim_->Root());
        json = RunTool({"--json", "list"}, sim_->Root());
    }
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    ASSERT_EQ(Lines(refused.out).size(), 4u) << refused.out;
    EXPECT_EQ(Lines(refused.out)[1],
              paths[1] + "  application  " + sim_->PortName(1) + "  (no permission)");
    std::vector<std::string> order;
    std::map<std::string, std::string> causes;
    for (const JsonObject& event : JsonLines(json.out)) {
        if (TextOf(event, "event") != "device") continue;
        order.push_back(TextOf(event, "usb_port"));
        if (event.count("cause") != 0) causes[TextOf(event, "usb_port")] = TextOf(event, "cause");
    }
    EXPECT_EQ(order, paths);
    EXPECT_EQ(causes[paths[1]], "no permission");
    EXPECT_EQ(causes[paths[2]], "in use: an update is in progress");
    EXPECT_EQ(causes.count(paths[3]), 0u);
}

// With several devices attached, a command the tool suggests names the
// device, so that it works as written.
TEST_F(CliSeveralDevices, SuggestedCommandsNameTheDevice) {
    const std::vector<std::string> paths = UsbPorts();
    ASSERT_TRUE(sim_->SetFault(1, "ack-ycopy=wrong@3"));
    const ToolRun failed = RunTool({"update", "--device", paths[1]}, sim_->Root());
    EXPECT_EQ(failed.exitCode, 9) << failed.err;
    EXPECT_NE(failed.err.find("run \"mervix-update update --device " + paths[1] + "\" again"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("run \"mervix-update update\""), std::string::npos) << failed.err;

    ASSERT_TRUE(sim_->PressResetTwice(2));
    ASSERT_TRUE(sim_->WaitState(SimState::Bootloader, 2));
    const ToolRun waiting = RunTool({"status", "--device", paths[2]}, sim_->Root());
    EXPECT_EQ(waiting.exitCode, 12) << waiting.err;
    EXPECT_NE(waiting.err.find("run \"mervix-update update --device " + paths[2] + "\""),
              std::string::npos)
        << waiting.err;
}

TEST_F(CliSeveralDevices, ListWithoutDevicesEndsWithTwo) {
    for (int d = 0; d < kDevices; ++d) ASSERT_TRUE(sim_->Unplug(d));
    const ToolRun run = RunTool({"list"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
}

TEST_F(CliSeveralDevices, WithoutDeviceTheToolNamesThemAndStops) {
    const std::vector<std::string> paths = UsbPorts();
    std::vector<std::size_t> received;
    for (int d = 0; d < kDevices; ++d) received.push_back(sim_->ReceivedCommands(d).size());
    for (const char* command : {"status", "update"}) {
        const ToolRun run = RunTool({command}, sim_->Root());
        EXPECT_EQ(run.exitCode, 3) << command;
        EXPECT_EQ(Lines(run.out).front(), "ERROR: Multiple MERVIX found") << command;
        for (int d = 0; d < kDevices; ++d) {
            EXPECT_NE(run.err.find("  " + paths[d] + "  application  " + sim_->PortName(d)),
                      std::string::npos)
                << command << ": " << run.err;
        }
        EXPECT_NE(run.err.find("--device PATH"), std::string::npos) << run.err;
    }
    for (int d = 0; d < kDevices; ++d) EXPECT_EQ(sim_->ReceivedCommands(d).size(), received[d]);
}

TEST_F(CliSeveralDevices, DeviceOptionPicksTheOneOnThatUsbPort) {
    const std::vector<std::string> paths = UsbPorts();
    std::vector<std::vector<std::uint8_t>> before;
    for (int d = 0; d < kDevices; ++d) before.push_back(sim_->Flash(d));
    const std::size_t quietBefore = sim_->ReceivedCommands(0).size();

    const ToolRun status = RunTool({"status", "--device", paths[2]}, sim_->Root());
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(Lines(status.out).front(),
              "MERVIX-3G v3.30 on " + sim_->PortName(2) + " - connected");

    const ToolRun run = RunTool({"update", "--device", paths[2]}, sim_->Root());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "Updated to v3.33, confirmed by the device.");
    EXPECT_EQ(sim_->Version(2), "3.33");
    EXPECT_EQ(FlashImage(2), CarriedImage());
    for (int d : {0, 1, 3}) {
        EXPECT_EQ(sim_->Flash(d), before[d]) << "device " << d;
        EXPECT_EQ(sim_->Version(d), "3.30") << "device " << d;
    }
    EXPECT_EQ(sim_->ReceivedCommands(0).size(), quietBefore);

    const ToolRun nowhere = RunTool({"status", "--device", "9-9.9"}, sim_->Root());
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_EQ(Lines(nowhere.out), std::vector<std::string>{"MERVIX not detected"});
}

// --device takes any name a user has for a device: the USB port path, the
// tty (with or without /dev/), the USB serial number or the window's socket
// label; the tool acts on the device's USB port. A name no attached device
// answers to ends with 2 and the devices that are attached.
TEST_F(CliSeveralDevices, DeviceOptionTakesEveryNameOfADevice) {
    const std::vector<std::string> paths = UsbPorts();
    const std::string tty = sim_->PortName(2);
    const std::string socketLabel = paths[2].substr(paths[2].find('-') + 1);
    ASSERT_EQ(paths[2].substr(0, 2), "1-");  // bus 1: the label has no bus
    for (const std::string& name : {paths[2], tty, tty.substr(tty.rfind('/') + 1),
                                    std::string("MX100002"), socketLabel, "Port " + socketLabel}) {
        const ToolRun run = RunTool({"status", "--device", name}, sim_->Root());
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(Lines(run.out).front(), "MERVIX-3G v3.30 on " + tty + " - connected") << name;
    }

    std::string attached;
    for (int d = 0; d < kDevices; ++d)
        attached += (d == 0 ? "" : ", ") + paths[d] + " (" + sim_->PortName(d) + ")";
    for (const std::string& name : {std::string("1-1.9"), std::string("/dev/ttyACM99"),
                                    std::string("9.9"), std::string("MX999999")}) {
        for (const char* command : {"status", "update", "verify"}) {
            const ToolRun run = RunTool({command, "--device", name}, sim_->Root());
            EXPECT_EQ(run.exitCode, 2) << command << " " << name;
            EXPECT_EQ(run.err, "No MERVIX on " + name + ". Attached: " + attached + "\n")
                << command << " " << name;
        }
    }
    for (int d = 0; d < kDevices; ++d) EXPECT_EQ(sim_->Version(d), "3.30") << d;

    // Chosen by its tty, the device is written and confirmed, the others left alone.
    const ToolRun update = RunTool({"update", "--device", tty}, sim_->Root());
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(Lines(update.out).back(), "Updated to v3.33, confirmed by the device.");
    for (int d = 0; d < kDevices; ++d) EXPECT_EQ(sim_->Version(d), d == 2 ? "3.33" : "3.30") << d;
}

// Another updater's lock tells about its own device only: a chosen device
// that is away is not detected, unless its own lock is held (it may be
// restarting in the middle of that other update).
TEST_F(CliSeveralDevices, AnotherUpdatersLockConcernsOnlyItsOwnDevice) {
    const std::vector<std::string> paths = UsbPorts();
    ASSERT_EQ(::setenv("MERVIX_SYSROOT", sim_->Root().c_str(), 1), 0);
    DeviceLock otherUpdater;
    const DeviceLockOutcome locked = otherUpdater.Acquire(paths[0]);
    ::unsetenv("MERVIX_SYSROOT");
    ASSERT_EQ(locked, DeviceLockOutcome::Acquired);
    ASSERT_TRUE(sim_->Unplug(0));
    ASSERT_TRUE(sim_->Unplug(1));

    const ToolRun away = RunTool({"status", "--device", paths[1]}, sim_->Root());
    EXPECT_EQ(away.exitCode, 2) << away.out << away.err;
    const ToolRun held = RunTool({"status", "--device", paths[0]}, sim_->Root());
    EXPECT_EQ(held.exitCode, 13) << held.out << held.err;
    const ToolRun present = RunTool({"status", "--device", paths[2]}, sim_->Root());
    EXPECT_EQ(present.exitCode, 0) << present.out << present.err;
}

TEST_F(CliSeveralDevices, UpdateAllBringsEveryDeviceToTheCarriedVersion) {
    // Hand tty names across devices first: the second device comes back on
    // the first's old name and the other way round.
    const std::string first = sim_->PortName(0);
    const std::string second = sim_->PortName(1);
    ASSERT_TRUE(sim_->Unplug(0));
    ASSERT_TRUE(sim_->Unplug(1));
    ASSERT_TRUE(sim_->Plug(1));
    ASSERT_TRUE(sim_->WaitReady(1));
    ASSERT_TRUE(sim_->Plug(0));
    ASSERT_TRUE(sim_->WaitReady(0));
    ASSERT_EQ(sim_->PortName(1), first);
    ASSERT_EQ(sim_->PortName(0), second);
    const std::vector<std::string> paths = UsbPorts();

    const ToolRun run = RunTool({"--json", "update", "--all"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const std::vector<JsonObject> events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    std::map<std::string, int> updatedEnds;
    std::map<std::string, std::string> summaries;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const std::string path = TextOf(events[i], "usb_port");
        EXPECT_FALSE(path.empty()) << "event " << i << " carries its device";
        if (TextOf(events[i], "event") == "end" && TextOf(events[i], "end") == "updated")
            ++updatedEnds[path];
        if (TextOf(events[i], "event") == "summary") summaries[path] = TextOf(events[i], "end");
    }
    EXPECT_EQ(TextOf(events.back(), "end"), "all-updated");
    EXPECT_EQ(NumberOf(events.back(), "exit_code"), 0);
    for (int d = 0; d < kDevices; ++d) {
        EXPECT_EQ(updatedEnds[paths[d]], 1) << paths[d];
        EXPECT_EQ(summaries[paths[d]], "updated") << paths[d];
        EXPECT_EQ(sim_->Version(d), "3.33") << d;
        EXPECT_EQ(FlashImage(d), CarriedImage()) << d;
    }

    // Run again: every device already runs the carried version.
    const ToolRun again = RunTool({"update", "--all"}, sim_->Root());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    for (int d = 0; d < kDevices; ++d) {
        EXPECT_NE(again.out.find(paths[d] + ": already runs v3.33"), std::string::npos)
            << again.out;
    }
}

TEST_F(CliSeveralDevices, OneFailingDeviceDoesNotStopTheOthers) {
    const std::vector<std::string> paths = UsbPorts();
    ASSERT_TRUE(sim_->SetFault(1, "ack-ycopy=wrong@3"));

    const ToolRun run = RunTool({"update", "--all"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 9) << run.err;
    for (int d : {0, 2, 3}) {
        EXPECT_EQ(sim_->Version(d), "3.33") << d;
        EXPECT_NE(run.out.find(paths[d] + ": updated to v3.33"), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find(paths[1] + ": not updated: block-not-acknowledged, exit code 9"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("3 of 4 devices run v3.33"), std::string::npos) << run.err;
    // The failure is told on its device's lines.
    EXPECT_NE(run.err.find(paths[1] + ": "), std::string::npos) << run.err;
}

// A device whose USB port cannot be told, beside the others: never worked,
// and told alike by the run over every device and by the watch, with what
// to do; the others are updated all the same.
TEST_F(CliSeveralDevices, ADeviceWithoutAUsbPortIsToldWithWhatToDo) {
    SysfsTree beside(sim_->Root());
    SysfsTree::UsbDevice unplaced;
    unplaced.port = "hub";
    beside.AddUsbSerialDevice(unplaced, "ttyACM9");
    const std::string advice = kNoUsbPortAdvice;

    const ToolRun run = RunTool({"update", "--all"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("/dev/ttyACM9: not updated: no-usb-port, exit code 3 (/dev/ttyACM9). " +
                           advice),
              std::string::npos)
        << run.out;
    for (const std::string& path : UsbPorts())
        EXPECT_NE(run.out.find(path + ": updated to v3.33"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("4 of 5 devices run v3.33"), std::string::npos) << run.err;

    const ToolRun watch =
        RunTool({"watch"}, sim_->Root(), 60000, 0, [&advice](pid_t pid, const ToolRun& soFar) {
            if (soFar.err.find(advice) != std::string::npos) kill(pid, SIGINT);
        });
    EXPECT_EQ(watch.exitCode, 0) << watch.out << watch.err;
    EXPECT_NE(watch.out.find("/dev/ttyACM9: arrived: application on /dev/ttyACM9"),
              std::string::npos)
        << watch.out;
    EXPECT_NE(watch.err.find("/dev/ttyACM9: " + advice), std::string::npos) << watch.err;
    for (const std::string& path : UsbPorts())
        EXPECT_NE(watch.out.find(path + ": arrived"), std::string::npos) << watch.out;
}

TEST(CliSeveralDevicesRepair, UpdateAllRepairsADeviceWaitingInItsBootloaderAlongsideTheOthers) {
    // Device 0 waits in its bootloader with its application erased (an
    // update cut short), device 1 runs old firmware, device 2 the carried one.
    SimOptions options = OptionsFor(Devices(3));
    options.deviceStarts[0] = SimStart::Erased;
    options.deviceVersions[2] = "3.33";
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 0));
    ASSERT_TRUE(sim.WaitState(SimState::Application, 1));
    ASSERT_TRUE(sim.WaitState(SimState::Application, 2));
    std::vector<std::string> paths, ports;
    for (int d = 0; d < 3; ++d) {
        paths.push_back(sim.UsbPath(d));
        ports.push_back(sim.PortName(d));
    }
    EXPECT_EQ(RunTool({"status", "--device", paths[0]}, sim.Root()).exitCode, 12);
    const std::vector<std::uint8_t> currentFlash = sim.Flash(2);

    const ToolRun run = RunTool({"update", "--all"}, sim.Root());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    for (const std::string& summary :
         {paths[0] + ": repaired from its bootloader on " + ports[0] + ", now runs v3.33",
          paths[1] + ": updated to v3.33 (" + ports[1] + ")",
          paths[2] + ": already runs v3.33 (" + ports[2] + ")",
          std::string("All 3 devices run v3.33.")}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), summary), lines.end())
            << summary << "\n"
            << run.out << run.err;
    }
    for (int d = 0; d < 3; ++d) EXPECT_EQ(sim.Version(d), "3.33") << d;
    EXPECT_EQ(FlashImage(sim, 0), CarriedImage());
    EXPECT_EQ(FlashImage(sim, 1), CarriedImage());
    EXPECT_EQ(sim.Flash(2), currentFlash);

    // The bootloader got no restart request (it has no console), only the
    // monitor commands; the current device was asked for its version only.
    const std::vector<std::string> repaired = sim.ReceivedCommands(0);
    ASSERT_FALSE(repaired.empty());
    EXPECT_EQ(repaired.front(), EraseCommand);
    EXPECT_EQ(std::count(repaired.begin(), repaired.end(), std::string("rst boot 3000;")), 0);
    const std::vector<std::string> current = sim.ReceivedCommands(2);
    EXPECT_EQ(std::count(current.begin(), current.end(), std::string(EraseCommand)), 0);
}

}  // namespace
