/*
 * Updates or verifies all attached devices in parallel and ends with one line per device and one
 * exit code for the run. The fleet looks once and calls back: Looked sets up a DeviceRun per
 * device and the shared output, after which a worker is started for each device that can be told
 * apart. Each worker runs UpdateDevice or VerifyDevice on its own session and stores its end in
 * its DeviceRun. Only when the workers are done does Summarize read those entries, so runs_ must
 * keep its size while they work.
 */
#include "cli/EveryDeviceRun.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "cli/CommandEnds.h"
#include "cli/DeviceInventory.h"
#include "cli/DeviceUpdate.h"
#include "cli/DeviceVerify.h"
#include "cli/InventoryOutput.h"
#include "cli/PortJob.h"
#include "cli/SharedOutput.h"
#include "common/OutsideText.h"
#include "core/Fleet.h"
#include "core/RunEnd.h"
#include "discovery/SharedScanRegistry.h"

namespace {

// What one device of the run ended with.
struct DeviceRun {
    FleetDevice device;  // as the run's look found it
    PortJobEnd ended;
    // Update: it runs the image's version; verify: its flash holds the image.
    bool atImageVersion = false;
};

// The order of the cases matters: the missing USB port comes first because it applies to both
// kinds of work, and Success is used up before atImageVersion is looked at.
std::string SummaryText(const DeviceRun& run, const std::string& tty,
                        const std::optional<FirmwareVersion>& image, FleetWork work) {
    const std::string port = PrintableText(tty);
    const DeviceEnd& end = run.ended.end;
    const std::string failed =
        run.ended.endName + ", exit code " + std::to_string(ToInt(end.code)) + " (" + port + ")";
    if (run.ended.endName == RowOf(RunEnd::NoUsbPort).name)
        return "not " + std::string(work == FleetWork::Verify ? "verified" : "updated") + ": " +
               failed + ". " + kNoUsbPortAdvice;
    if (work == FleetWork::Verify) {
        if (end.code == ExitCode::Success) return "holds the image (" + port + ")";
        if (end.code == ExitCode::FlashDiffers) return "differs from the image (" + port + ")";
        return "not verified: " + failed;
    }
    // Whether a device was repaired depends on the mode the look found it in, since after a
    // successful write it no longer waits in its bootloader. Without an image version the text
    // dereferences end.version, so a successful update must have set it.
    if (end.code == ExitCode::Success && run.device.found.mode == DeviceMode::Bootloader) {
        const std::string repaired = "repaired from its bootloader on " + port;
        if (!image) return repaired + "; the device reports " + VersionText(*end.version);
        return repaired + ", now runs " + VersionText(*image);
    }
    if (end.code == ExitCode::Success) {
        if (!image) return "written; the device reports " + VersionText(*end.version);
        return "updated to " + VersionText(*image) + " (" + port + ")";
    }
    // Success is handled above, so the flag can only come from an up-to-date device whose version
    // equals the image's, and image is set. With image 3.30, a device that ends up to date at 3.31
    // falls through to "not updated".
    if (run.atImageVersion) return "already runs " + VersionText(*image) + " (" + port + ")";
    return "not updated: " + failed;
}

// Every device of one look at once, a job each on the fleet, joined at the
// fleet's end. A device whose USB port cannot be told is worked only when it
// is the only one attached, over every port as a single update would.
class EveryDeviceRun final : private FleetListener {
  public:
    EveryDeviceRun(const CliArguments& arguments, const ImageChoice& choice, Report& report,
                   FleetWork work)
        : arguments_(arguments),
          choice_(choice),
          report_(report),
          work_(work),
          fleet_(static_cast<FleetListener&>(*this),
                 std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge)) {}

    ExitCode Run() {
        const FleetLook look = fleet_.WorkOnce();
        // The lone worker is held here and not handed to the fleet, so it has to end before its
        // DeviceRun is read below.
        lone_.reset();
        if (look.devices.empty()) {
            LeaveInventoryAfter();
            report_.End(RowOf(StateKind::NotDetected).name, ExitCode::NotDetected,
                        NotConnectedSentence(StateKind::NotDetected));
            return ExitCode::NotDetected;
        }
        return Summarize();
    }

  private:
    // Has to run before any worker starts: Start looks up its entry in runs_ and writes through
    // shared_, both made here.
    void Looked(const FleetLook& look) override {
        std::vector<std::string> rows;
        for (const FleetDevice& device : look.devices) {
            rows.push_back(PrintableText(NameOf(device)));
            DeviceRun run;
            run.device = device;
            // Its USB port cannot be told, and other devices are attached.
            if (device.usbPort.empty() && look.devices.size() > 1) {
                // No worker is started for this device, so the end set now is the one the summary
                // shows.
                run.ended.end.code = *RowOf(RunEnd::NoUsbPort).exitCode;
                run.ended.endName = RowOf(RunEnd::NoUsbPort).name;
            }
            runs_.push_back(std::move(run));
        }
        // The board is used only for plain output on a terminal. Its rows carry the same text that
        // Summarize later passes to SetRow.
        shared_ = std::make_unique<SharedOutput>(report_.OutStream(), report_.ErrStream(),
                                                 !report_.Json() && report_.ErrIsTerminal(), rows);
    }

    std::unique_ptr<PortWorker> Arrived(const FleetDevice& device) override {
        return Start(device);
    }

    // With a single device there is no doubt which one is meant, so it is worked over every port.
    // With two or more, those without a USB port keep the NoUsbPort end from Looked.
    void WithoutUsbPort(const FoundDevice&) override {
        if (runs_.size() == 1) lone_ = Start(runs_.front().device);
    }

    // Each device is worked once in a run, so later events start nothing; a device that restarts
    // during its update must not get a second worker.
    std::unique_ptr<PortWorker> Settled(const FleetDevice&) override { return nullptr; }
    std::unique_ptr<PortWorker> Changed(const FleetDevice&) override { return nullptr; }
    void Left(const std::string&) override {}
    void Renewed() override {}

    // A device by its USB port, or by its tty where that cannot be told.
    static std::string NameOf(const FleetDevice& device) {
        return device.usbPort.empty() ? device.found.port.name : device.usbPort;
    }

    // One worker per device: each waits on its own device, so the whole run
    // takes about as long as the slowest device.
    std::unique_ptr<PortWorker> Start(const FleetDevice& device) {
        // The job may outlive this call, so it takes copies of the small values. The choice is
        // only referenced and must outlive the workers.
        const std::string usbPort = device.usbPort;
        const ImageChoice& choice = choice_;
        const bool downgrade = arguments_.downgrade;
        const FleetWork work = work_;
        std::shared_ptr<DeviceRegistry> system = fleet_.System();
        // Stays valid because runs_ does not grow after Looked. Each worker writes only to its own
        // entry.
        DeviceRun* run = &RunOf(device);
        return std::make_unique<PortJob>(
            [usbPort, &choice, downgrade, work, system](Report& report) {
                std::unique_ptr<DeviceSession> session =
                    SessionFor(usbPort, choice.version, downgrade, system);
                session->Core().trace = report.Trace();
                return work == FleetWork::Verify ? VerifyDevice(*session, *choice.image, report)
                                                 : UpdateDevice(*session, choice, report);
            },
            report_.ForDevice(NameOf(device), *shared_),
            [run, &choice, work](const PortJobEnd& ended) {
                run->ended = ended;
                // Success counts for both kinds of work. UpToDate counts only for an update, and
                // only if both versions are known and equal: 3.30 against 3.30 does, 3.31 against
                // 3.30 does not.
                run->atImageVersion =
                    ended.end.code == ExitCode::Success ||
                    (work == FleetWork::Update && ended.end.code == ExitCode::UpToDate &&
                     choice.version && ended.end.version && *ended.end.version == *choice.version);
            });
    }

    // Matches by the name that is also shown, so a device without a USB port is found by its tty.
    // runs_ must not be empty, as the last line takes its first entry.
    DeviceRun& RunOf(const FleetDevice& device) {
        for (DeviceRun& run : runs_)
            if (NameOf(run.device) == NameOf(device)) return run;
        return runs_.front();
    }

    // One line per device in USB port order, naming the tty it has now, and
    // the run's end.
    ExitCode Summarize() {
        // A restart can bring a device back under another tty, so the ports are looked up again:
        // one found on ttyACM0 may now be on ttyACM1, while its USB port stays the same.
        std::map<std::string, std::string> ttyNow;
        for (const FleetDevice& device : fleet_.AttachedNow().devices)
            if (!device.usbPort.empty()) ttyNow[device.usbPort] = device.found.port.name;
        ExitCode worst = ExitCode::Success;
        std::size_t atVersion = 0;
        DeviceCounts counts;
        for (const DeviceRun& run : runs_) {
            const ExitCode code = run.ended.end.code;
            // Each device adds to exactly one count. A repaired device is not also counted as
            // updated, so the four add up to the number of devices.
            if (code == ExitCode::Success && run.device.found.mode == DeviceMode::Bootloader)
                ++counts.repaired;
            else if (code == ExitCode::Success)
                ++counts.updated;
            else if (code == ExitCode::UpToDate)
                ++counts.upToDate;
            else
                ++counts.failed;
            // Devices without a USB port were never put into the map, so they keep the tty of the
            // first look, as do devices that are gone now.
            const auto now = ttyNow.find(run.device.usbPort);
            const std::string& tty = now != ttyNow.end() ? now->second : run.device.found.port.name;
            const std::string text = SummaryText(run, tty, choice_.version, work_);
            // On a terminal the board's lines become the summary.
            if (shared_->HasBoard())
                shared_->SetRow(PrintableText(NameOf(run.device)), text);
            else
                report_.Summary(NameOf(run.device), run.ended.endName, run.ended.end.code, text);
            // A lower FailureRank wins: of two failures ranked 3 and 1, the run ends with the code
            // ranked 1, whichever comes first, and equal ranks keep the earlier one. A device that
            // is up to date at another version takes part too, so the run is a Success only if
            // every device is at the image's version.
            if (run.atImageVersion) {
                ++atVersion;
            } else if (worst == ExitCode::Success ||
                       FailureRank(run.ended.end.code) < FailureRank(worst)) {
                worst = run.ended.end.code;
            }
        }
        const std::size_t devices = runs_.size();
        if (work_ == FleetWork::Verify) {
            // Two matching devices out of three read "2 of 3 devices hold the image."
            const std::string counted = std::to_string(atVersion) + " of " +
                                        std::to_string(devices) + " devices hold the image.";
            report_.End(
                RowOf(worst == ExitCode::Success ? RunEnd::AllIdentical : RunEnd::NotAllIdentical)
                    .name,
                worst,
                worst == ExitCode::Success ? counted
                                           : counted + " See the lines above for the others.");
            return worst;
        }
        LeaveInventoryAfter();
        // An image written with --downgrade may have no known version, so the sentence needs a
        // substitute.
        const std::string target = choice_.version ? VersionText(*choice_.version) : "the image";
        if (worst == ExitCode::Success) {
            report_.End(RowOf(RunEnd::AllUpdated).name, worst,
                        "All " + std::to_string(devices) + " devices run " + target + ".", counts);
        } else {
            report_.End(RowOf(RunEnd::NotAllUpdated).name, worst,
                        std::to_string(atVersion) + " of " + std::to_string(devices) +
                            " devices run " + target + "; see the lines above for the others.",
                        counts);
        }
        return worst;
    }

    // The devices after the update, for the management tools' inventory:
    // each as the system tells it now, with its update's end.
    void LeaveInventoryAfter() {
        // Returns before the extra look at the ports when no inventory was asked for.
        if (arguments_.prometheusPath.empty() && !arguments_.registryInventory) return;
        const auto endedAt = std::chrono::system_clock::now();
        const FleetLook now = fleet_.AttachedNow();
        DeviceInventory inventory{VersionNumbers(CarriedFirmwareVersion), {}};
        for (const DeviceRun& run : runs_) {
            // Matched by USB port, as the tty may have changed. A device that has none, or is no
            // longer attached, goes in with a null current state.
            const auto found = std::find_if(
                now.devices.begin(), now.devices.end(), [&](const FleetDevice& device) {
                    return !device.usbPort.empty() && device.usbPort == run.device.usbPort;
                });
            const DeviceEnd& end = run.ended.end;
            // The answer after the write is newer and preferred; if the device was not seen
            // connected again, the check before the update is the last thing it said.
            const DeviceState& answered =
                end.returned.kind == StateKind::Connected ? end.returned : end.checked;
            inventory.devices.push_back(InventoryAfterUpdate(
                run.device.found, found != now.devices.end() ? &found->found : nullptr, end.version,
                answered, run.ended.endName, end.code, endedAt));
        }
        LeaveInventory(arguments_, inventory, report_);
    }

    const CliArguments& arguments_;
    const ImageChoice& choice_;
    Report& report_;
    FleetWork work_;
    std::vector<DeviceRun> runs_;  // in USB port order, as the look found them
    std::unique_ptr<SharedOutput> shared_;
    // Declared after runs_ and shared_, so it is destroyed before them and its worker does not
    // outlast what it writes to.
    std::unique_ptr<PortWorker> lone_;
    Fleet fleet_;  // last: its workers end before the rest goes
};

}  // namespace

ExitCode RunOnEveryDevice(const CliArguments& arguments, const ImageChoice& choice, Report& report,
                          FleetWork work) {
    EveryDeviceRun run(arguments, choice, report, work);
    return run.Run();
}
