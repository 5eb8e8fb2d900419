/*
 * Reports devices as they come, change and go until a stop signal arrives and, with an image,
 * updates them on arrival. RunWatchCommand first settles whatever can refuse the run; then the
 * fleet calls Watch's listener methods, and a PortWorker they return carries an update whose end
 * comes back through Tally. The stories of the plugs are shared between these callbacks and the
 * jobs' threads, so mutex_ guards them. Finish sums them up once the fleet has stopped.
 */
#include "cli/WatchCommand.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/DeviceInventory.h"
#include "cli/DeviceUpdate.h"
#include "cli/EveryDeviceRun.h"
#include "cli/ImageChoice.h"
#include "cli/InventoryOutput.h"
#include "cli/PortJob.h"
#include "cli/SharedOutput.h"
#include "cli/StopSignals.h"
#include "cli/UpdateRecord.h"
#include "common/OutsideText.h"
#include "core/Fleet.h"
#include "core/RunEnd.h"
#include "core/UpdateEnd.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "serial/Deadline.h"

namespace {

// How often the list of devices is read again when the system does not tell
// of changes, and at least while it does.
constexpr std::chrono::milliseconds kLookAgain{250};
// How often the stop signals are looked for.
constexpr std::int64_t kStopPollMs = 100;

// Gives an empty text for every state but Connected, which the record takes as unknown.
std::string VersionOf(const DeviceState& state) {
    return state.kind == StateKind::Connected ? VersionNumbers(state.version) : std::string();
}

// One plug of a device on a USB port, from its arrival (a device arriving in
// its bootloader after its port's failed update is the same plug, back for
// its repair): its last update, and whether that was a repair. A device that
// comes back in its bootloader is repaired once, not in a loop.
struct PlugStory {
    // Set when an update ends; plugs that never got that far are left out of the summary.
    bool updated = false;
    ExitCode lastCode = ExitCode::Success;
    bool lastFailed = false;
    bool lastWasRepair = false;
    // Set only by a repair that succeeded, while lastWasRepair is also true after one that failed.
    bool repaired = false;
};

// The watch on the fleet: tells each arrival, change and departure by USB
// port and, with an image, updates each device as it arrives.
class Watch final : private FleetListener {
  public:
    Watch(const CliArguments& arguments, const ImageChoice* choice, UpdateRecord* record,
          Report& report)
        : arguments_(arguments),
          choice_(choice),
          record_(record),
          report_(report),
          shared_(report.OutStream(), report.ErrStream(), false, {}),
          fleet_(static_cast<FleetListener&>(*this),
                 std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge)) {}

    ExitCode Run() {
        report_.Notice(choice_ != nullptr
                           ? "Watching for MERVIX devices; each is updated as it is plugged in. "
                             "Ctrl-C ends."
                           : "Watching for MERVIX devices. Ctrl-C ends.");
        // The fleet goes on looking while this thread just waits, so a stop signal is noticed
        // within about 100 ms.
        fleet_.Watch(kLookAgain);
        while (StopSignalReceived() == 0) SleepUntil(NowMilliseconds() + kStopPollMs);
        // Running updates see the stop too and end at their next safe point.
        fleet_.Stop();
        // Finish reads stories_ without the lock, so it has to come after Stop.
        return Finish();
    }

  private:
    void Looked(const FleetLook&) override {}

    std::unique_ptr<PortWorker> Arrived(const FleetDevice& device) override {
        DeviceReport(device.usbPort).PortChange("arrived", &device.found);
        if (choice_ == nullptr) return nullptr;
        {
            const std::lock_guard lock(mutex_);
            const auto at = current_.find(device.usbPort);
            // If the update on a port failed and a device arrives there in its bootloader, the old
            // story is kept and the repair's end will overwrite the failure. Any other arrival
            // starts a new story, and the old one keeps its result for the summary.
            const bool backForRepair = device.found.mode == DeviceMode::Bootloader &&
                                       at != current_.end() && stories_[at->second].lastFailed;
            if (!backForRepair) {
                // The size before the append is the index of the new story: the first plug gets 0.
                current_[device.usbPort] = stories_.size();
                stories_.emplace_back();
            }
        }
        // The lock must be released by now, since Start takes the same non-recursive mutex.
        return Start(device);
    }

    std::unique_ptr<PortWorker> Settled(const FleetDevice& device) override {
        return RepairIfDue(device);
    }

    std::unique_ptr<PortWorker> Changed(const FleetDevice& device) override {
        DeviceReport(device.usbPort).PortChange("changed", &device.found);
        return RepairIfDue(device);
    }

    // The port's entry in current_ stays, so that a device returning in its bootloader can still
    // be matched with its failed update.
    void Left(const std::string& usbPort) override {
        DeviceReport(usbPort).PortChange("left", nullptr);
    }

    // With no USB port to key a story by, the device is only reported, under its port's name, and
    // no update starts.
    void WithoutUsbPort(const FoundDevice& device) override {
        Report report = DeviceReport(device.port.name);
        report.PortChange("arrived", &device);
        report.Notice(kNoUsbPortAdvice);
    }

    void Renewed() override {}

    Report DeviceReport(const std::string& name) { return report_.ForDevice(name, shared_); }

    void StillWaiting(const std::string& usbPort) {
        DeviceReport(usbPort).Notice(
            "Still waiting in its bootloader after a failed repair, so the watch leaves it "
            "alone; run \"mervix-update update --device " +
            usbPort + "\" to try again.");
    }

    // Back in its bootloader after a failed update, however the looks saw
    // its restart: repaired once.
    std::unique_ptr<PortWorker> RepairIfDue(const FleetDevice& device) {
        if (choice_ == nullptr || device.found.mode != DeviceMode::Bootloader) return nullptr;
        {
            const std::lock_guard lock(mutex_);
            const auto at = current_.find(device.usbPort);
            // No story means no update was ever begun on this port, so there is nothing to repair.
            if (at == current_.end()) return nullptr;
            const PlugStory& story = stories_[at->second];
            // After a failed update lastFailed is true and lastWasRepair false, so the repair goes
            // ahead. If that repair fails, both are true and it ends here; if it succeeds,
            // lastFailed is false and it ends here too.
            if (!story.lastFailed || story.lastWasRepair) return nullptr;
        }
        return Start(device);
    }

    // The update of the device on its port; a device in its bootloader
    // after a failed repair is left alone.
    std::unique_ptr<PortWorker> Start(const FleetDevice& device) {
        // Any update begun in the bootloader counts as a repair, even on a plug with no earlier
        // failure. If it fails, no second attempt follows.
        const bool repair = device.found.mode == DeviceMode::Bootloader;
        std::size_t plug = 0;
        {
            const std::lock_guard lock(mutex_);
            // The port must already have a story, or at() throws. Arrived has just made or kept
            // one, and RepairIfDue returns early without one.
            plug = current_.at(device.usbPort);
            const PlugStory& story = stories_[plug];
            // Only an arrival gets this far, as RepairIfDue has already filtered the case out. The
            // notice therefore comes once per arrival and not at each change.
            if (repair && story.lastFailed && story.lastWasRepair) {
                StillWaiting(device.usbPort);
                return nullptr;
            }
        }
        // The job outlives this call, so it takes its own copy of the port name and a share of the
        // registry. The image choice is held by reference, because RunWatchCommand keeps it alive
        // longer than the watch.
        const std::string usbPort = device.usbPort;
        const ImageChoice& choice = *choice_;
        const bool downgrade = arguments_.downgrade;
        std::shared_ptr<DeviceRegistry> system = fleet_.System();
        return std::make_unique<PortJob>(
            [usbPort, &choice, downgrade, system](Report& report) {
                std::unique_ptr<DeviceSession> session =
                    SessionFor(usbPort, choice.version, downgrade, system);
                session->Core().trace = report.Trace();
                return UpdateDevice(*session, choice, report);
            },
            DeviceReport(usbPort),
            [this, device, plug, repair](const PortJobEnd& ended) {
                // The index was taken when the job was made, so the end reaches its own story even
                // if the port has since begun a new one.
                Tally(device, plug, repair, ended);
            });
    }

    // On the job's thread.
    void Tally(const FleetDevice& device, std::size_t plug, bool repair, const PortJobEnd& ended) {
        const ExitCode code = ended.end.code;
        // Held to the end of the method, so jobs that finish together write their record and
        // inventory one after the other. The two methods called below must not lock mutex_
        // themselves.
        const std::lock_guard lock(mutex_);
        PlugStory& story = stories_[plug];
        story.updated = true;
        story.lastCode = code;
        // A device that already had the version is no failure, so it does not open the way to a
        // repair.
        story.lastFailed = code != ExitCode::Success && code != ExitCode::UpToDate;
        story.lastWasRepair = repair;
        if (repair && code == ExitCode::Success) story.repaired = true;
        if (record_ != nullptr) Record(device, ended);
        LeaveInventoryAfter(device, ended);
    }

    // Every device this watch has updated, each with its last update's end,
    // as the registry tells it now; left again after each update.
    void LeaveInventoryAfter(const FleetDevice& device, const PortJobEnd& ended) {
        if (arguments_.prometheusPath.empty() && !arguments_.registryInventory) return;
        const auto endedAt = std::chrono::system_clock::now();
        const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
        const DeviceList now = DeviceLookup(*registry).ListDevices();
        // The device may be gone from its port by now; the entry is then made with nullptr in
        // place of a current listing.
        const auto found =
            std::find_if(now.devices.begin(), now.devices.end(),
                         [&](const FoundDevice& d) { return d.usb.portPath == device.usbPort; });
        // What the device said after the update is preferred; if it did not come back connected,
        // the state from the check before the update stands in.
        const DeviceState& answered = ended.end.returned.kind == StateKind::Connected
                                          ? ended.end.returned
                                          : ended.end.checked;
        // One entry per port: a later update on the same port replaces the earlier one.
        updated_.insert_or_assign(
            device.usbPort,
            InventoryAfterUpdate(device.found, found != now.devices.end() ? &*found : nullptr,
                                 ended.end.version, answered, ended.endName, ended.end.code,
                                 endedAt));
        // The inventory is built whole each time, since it has to show all ports updated so far
        // and not just this one.
        DeviceInventory inventory{VersionNumbers(CarriedFirmwareVersion), {}};
        for (const auto& [port, entry] : updated_) inventory.devices.push_back(entry);
        Report report = DeviceReport(device.usbPort);
        LeaveInventory(arguments_, inventory, report);
    }

    void Record(const FleetDevice& device, const PortJobEnd& ended) {
        UpdateRecordEntry entry;
        entry.time = RecordTimeNow();
        entry.usbPort = device.usbPort;
        entry.serialNumber = device.found.usb.serialNumber;
        const DeviceState& known = ended.end.returned.kind == StateKind::Connected
                                       ? ended.end.returned
                                       : ended.end.checked;
        // Without a connected state the model stays empty and the hardware 0, which both record
        // formats treat as unknown.
        if (known.kind == StateKind::Connected) {
            entry.model = ModelName(known.hardwareType);
            entry.hardware = known.hardwareType;
        }
        // Taken from the check even when the model above came from the returned state, because by
        // then the device may run the new version.
        entry.versionBefore = VersionOf(ended.end.checked);
        if (ended.end.version) entry.versionAfter = VersionNumbers(*ended.end.version);
        if (choice_->version) entry.imageVersion = VersionNumbers(*choice_->version);
        // The image is present here: jobs start only when choice_ is set, and RunWatchCommand ends
        // the run if the choice has no image.
        entry.imageChecksum = choice_->image->Checksum();
        entry.end = ended.endName;
        entry.exitCode = ToInt(ended.end.code);
        entry.durationMs = ended.durationMs;
        // A failed write is only reported; the update keeps its exit code and the watch goes on.
        if (!record_->Append(entry))
            DeviceReport(device.usbPort)
                .Notice("The record file could not be written: " + arguments_.recordPath);
    }

    // The summary counts plugs, each by its last update: a device repaired
    // after a failure counts once, as repaired.
    ExitCode Finish() {
        int updated = 0;
        int repaired = 0;
        int upToDate = 0;
        int failed = 0;
        ExitCode worst = ExitCode::Success;
        for (const PlugStory& story : stories_) {
            if (!story.updated) continue;
            if (story.lastFailed) {
                ++failed;
                // The lowest FailureRank wins. The first failure replaces Success whatever its
                // rank, and equal ranks keep the earlier plug.
                if (worst == ExitCode::Success || FailureRank(story.lastCode) < FailureRank(worst))
                    worst = story.lastCode;
            } else if (story.lastCode == ExitCode::UpToDate) {
                ++upToDate;
            } else {
                // A plug whose update failed and whose repair then succeeded has lastFailed false
                // and repaired true, so it adds 1 to repaired and nothing to failed.
                ++(story.repaired ? repaired : updated);
            }
        }
        report_.WatchSummary(updated, repaired, upToDate, failed);
        const int signalNumber = StopSignalReceived();
        std::string sentence = "Stopped by " + StopSignalName(signalNumber) + ".";
        if (worst != ExitCode::Success)
            sentence += " " + std::to_string(failed) + " update" + (failed == 1 ? "" : "s") +
                        " failed; see the lines above.";
        report_.End(
            RowOf(worst == ExitCode::Success ? RunEnd::WatchEnded : RunEnd::WatchEndedWithFailures)
                .name,
            worst, sentence);
        return worst;
    }

    const CliArguments& arguments_;
    const ImageChoice* choice_;
    UpdateRecord* record_;
    Report& report_;
    SharedOutput shared_;
    std::mutex mutex_;
    // Referred to by index, because growth can move the elements and would leave pointers
    // dangling.
    std::vector<PlugStory> stories_;
    std::map<std::string, std::size_t> current_;  // each USB port's plug
    struct InUsbPortOrder {
        bool operator()(const std::string& a, const std::string& b) const {
            return UsbPortBefore(a, b);
        }
    };
    std::map<std::string, InventoryDevice, InUsbPortOrder> updated_;
    Fleet fleet_;  // last: its workers end before the rest goes
};

}  // namespace

ExitCode RunWatchCommand(const CliArguments& arguments, Report& report) {
    if (const std::optional<ExitCode> refused = RefuseUnwritableInventory(arguments, report))
        return *refused;
    // Declared before the watch, like the record below, so that both outlive the pointers it
    // holds.
    std::optional<ImageChoice> choice;
    if (arguments.watchUpdate) {
        choice = ChooseImage(arguments, CarriedFirmwareVersion);
        if (!choice->image) {
            const UpdateEndRow& row = RowOf(choice->refusal.end);
            report.End(row.name, row.exitCode, row.message(choice->refusal, ""));
            return row.exitCode;
        }
        if (!choice->trustNotice.empty()) report.Notice(choice->trustNotice);
    }
    std::unique_ptr<UpdateRecord> record;
    // Opened before the watch starts, so a path that cannot be written ends the run before any
    // device is updated.
    if (!arguments.recordPath.empty()) {
        std::string why;
        record = UpdateRecord::Open(arguments.recordPath, why);
        if (!record) {
            const RunEndRow& end = RowOf(RunEnd::RecordNotWritable);
            report.End(end.name, *end.exitCode,
                       "The record file " + PrintableText(arguments.recordPath) +
                           " cannot be opened for "
                           "appending (" +
                           why + "), so no device was watched.");
            return *end.exitCode;
        }
    }
    // A null choice makes the watch report only, and a null record means no lines are kept.
    Watch watch(arguments, choice ? &*choice : nullptr, record.get(), report);
    return watch.Run();
}
