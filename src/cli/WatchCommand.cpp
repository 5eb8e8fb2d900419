#include "cli/WatchCommand.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/DeviceUpdate.h"
#include "cli/EveryDeviceRun.h"
#include "cli/ImageChoice.h"
#include "cli/SharedOutput.h"
#include "cli/StopSignals.h"
#include "cli/UpdateRecord.h"
#include "common/OutsideText.h"
#include "core/RunEnd.h"
#include "core/UpdateEnd.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "serial/Deadline.h"

namespace {

// How often the list of devices is read again when the system does not tell
// of changes, and at least while it does.
constexpr std::int64_t kLookAgainMs = 250;

// What one update of a watched device came to.
struct WorkerResult {
    DeviceEnd end;
    std::string endName;
    bool repair = false;  // the device was waiting in its bootloader
    std::int64_t durationMs = 0;
};

// One USB port of the bench.
struct Slot {
    bool present = false;
    FoundDevice device;  // as last seen
    // The last update on this port failed, and whether it was a repair:
    // a device that comes back in its bootloader is repaired once, not in a loop.
    bool lastFailed = false;
    bool lastWasRepair = false;
    // Its update has just ended: the next look takes the port as it finds it
    // rather than as an arrival, since the looks during the update may have
    // seen the device away in its restarts.
    bool updateJustEnded = false;
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<WorkerResult> result;
    bool Busy() const { return worker.joinable(); }
};

std::string VersionOf(const DeviceState& state) {
    return state.kind == StateKind::Connected ? VersionNumbers(state.version) : std::string();
}

void UpdateOnePlug(FoundDevice device, const ImageChoice& choice, bool downgrade,
                   std::shared_ptr<DeviceRegistry> system, Report report,
                   std::shared_ptr<WorkerResult> result, std::shared_ptr<std::atomic<bool>> done) {
    const std::int64_t started = NowMilliseconds();
    result->repair = device.mode == DeviceMode::Bootloader;
    try {
        std::unique_ptr<DeviceSession> session =
            SessionFor(device.usb.portPath, choice.version, downgrade, std::move(system));
        result->end = UpdateDevice(*session, *choice.image, choice.version, report);
    } catch (...) {
        result->end.code = ExitCode::Internal;
        report.End(RowOf(UpdateEnd::InternalError).name, result->end.code,
                   "internal error while updating this device");
    }
    result->endName = report.EndName();
    result->durationMs = NowMilliseconds() - started;
    done->store(true);
}

class Bench {
  public:
    Bench(const CliArguments& arguments, const ImageChoice* choice, UpdateRecord* record,
          Report& report)
        : arguments_(arguments),
          choice_(choice),
          record_(record),
          report_(report),
          system_(std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge)),
          lookup_(*system_),
          shared_(report.OutStream(), report.ErrStream(), false, {}) {}

    ExitCode Run() {
        const std::unique_ptr<DeviceChangeWatch> watch =
            lookup_.WatchChanges(PortChanges::ArrivalsAndDepartures);
        report_.Notice(choice_ != nullptr
                           ? "Watching for MERVIX devices; each is updated as it is plugged in. "
                             "Ctrl-C ends."
                           : "Watching for MERVIX devices. Ctrl-C ends.");
        while (StopSignalReceived() == 0) {
            Look();
            if (watch)
                watch->WaitForChange(kLookAgainMs);
            else
                SleepUntil(NowMilliseconds() + kLookAgainMs);
        }
        // Running updates see the stop too and end at their next safe point.
        for (auto& [path, slot] : slots_) {
            if (!slot.Busy()) continue;
            slot.worker.join();
            Tally(path, slot);
        }
        return Finish();
    }

  private:
    void Look() {
        ReapFinished();
        const DeviceList list = lookup_.ListDevices();
        std::map<std::string, FoundDevice> now;
        for (const FoundDevice& device : list.devices) {
            // A device whose USB port is not told cannot be followed.
            if (!device.usb.portPath.empty()) now.emplace(device.usb.portPath, device);
        }
        for (auto& [path, slot] : slots_) {
            if (!slot.present || now.contains(path)) continue;
            slot.present = false;
            // An update's own restarts are its worker's to follow.
            if (!slot.Busy()) DeviceReport(path).PortChange("left", nullptr);
        }
        for (const auto& [path, device] : now) {
            Slot& slot = slots_[path];
            const bool arrived = !slot.present;
            const bool changed = slot.present && slot.device.mode != device.mode;
            slot.present = true;
            slot.device = device;
            if (slot.Busy()) continue;
            if (slot.updateJustEnded) {
                slot.updateJustEnded = false;
                // Back in its bootloader after a failed update, however the
                // looks saw its restart: repaired once.
                if (device.mode == DeviceMode::Bootloader && slot.lastFailed && !slot.lastWasRepair)
                    Start(path, slot);
                continue;
            }
            if (!arrived && !changed) continue;
            DeviceReport(path).PortChange(arrived ? "arrived" : "changed", &device);
            if (arrived && choice_ != nullptr) Start(path, slot);
        }
        for (auto& [path, slot] : slots_) {
            // Away at the first look after its update: its next appearance
            // is an arrival.
            if (!slot.Busy() && !now.contains(path)) slot.updateJustEnded = false;
        }
    }

    Report DeviceReport(const std::string& path) { return report_.ForDevice(path, shared_); }

    void Start(const std::string& path, Slot& slot) {
        if (slot.device.mode == DeviceMode::Bootloader && slot.lastFailed && slot.lastWasRepair) {
            DeviceReport(path).Notice(
                "Still waiting in its bootloader after a failed repair, so the watch leaves it "
                "alone; run \"mervix-update update --device " +
                path + "\" to try again.");
            return;
        }
        slot.done = std::make_shared<std::atomic<bool>>(false);
        slot.result = std::make_shared<WorkerResult>();
        slot.worker =
            std::thread(UpdateOnePlug, slot.device, std::cref(*choice_), arguments_.downgrade,
                        system_, DeviceReport(path), slot.result, slot.done);
    }

    void ReapFinished() {
        for (auto& [path, slot] : slots_) {
            if (!slot.Busy() || !slot.done->load()) continue;
            slot.worker.join();
            Tally(path, slot);
        }
    }

    void Tally(const std::string& path, Slot& slot) {
        const WorkerResult& result = *slot.result;
        const ExitCode code = result.end.code;
        slot.lastFailed = code != ExitCode::Success && code != ExitCode::UpToDate;
        slot.lastWasRepair = result.repair;
        slot.updateJustEnded = true;
        if (code == ExitCode::Success)
            ++(result.repair ? repaired_ : updated_);
        else if (code == ExitCode::UpToDate)
            ++upToDate_;
        else
            ++failed_;
        if (slot.lastFailed &&
            (worst_ == ExitCode::Success || FailureRank(code) < FailureRank(worst_)))
            worst_ = code;
        if (record_ != nullptr) Record(path, slot);
    }

    void Record(const std::string& path, const Slot& slot) {
        const WorkerResult& result = *slot.result;
        UpdateRecordEntry entry;
        entry.time = RecordTimeNow();
        entry.usbPort = path;
        entry.serialNumber = slot.device.usb.serialNumber;
        const DeviceState& known = result.end.returned.kind == StateKind::Connected
                                       ? result.end.returned
                                       : result.end.checked;
        if (known.kind == StateKind::Connected) {
            entry.model = ModelName(known.hardwareType);
            entry.hardware = known.hardwareType;
        }
        entry.versionBefore = VersionOf(result.end.checked);
        if (result.end.version) entry.versionAfter = VersionNumbers(*result.end.version);
        if (choice_->version) entry.imageVersion = VersionNumbers(*choice_->version);
        entry.imageChecksum = choice_->image->Checksum();
        entry.end = result.endName;
        entry.exitCode = ToInt(result.end.code);
        entry.durationMs = result.durationMs;
        if (!record_->Append(entry))
            DeviceReport(path).Notice("The record file could not be written: " +
                                      arguments_.recordPath);
    }

    ExitCode Finish() {
        report_.WatchSummary(updated_, repaired_, upToDate_, failed_);
        const int signalNumber = StopSignalReceived();
        std::string sentence = "Stopped by " + StopSignalName(signalNumber) + ".";
        if (worst_ != ExitCode::Success)
            sentence += " " + std::to_string(failed_) + " update" + (failed_ == 1 ? "" : "s") +
                        " failed; see the lines above.";
        report_.End(
            RowOf(worst_ == ExitCode::Success ? RunEnd::WatchEnded : RunEnd::WatchEndedWithFailures)
                .name,
            worst_, sentence);
        return worst_;
    }

    const CliArguments& arguments_;
    const ImageChoice* choice_;
    UpdateRecord* record_;
    Report& report_;
    std::shared_ptr<SharedScanRegistry> system_;
    DeviceLookup lookup_;
    SharedOutput shared_;
    std::map<std::string, Slot> slots_;
    int updated_ = 0;
    int repaired_ = 0;
    int upToDate_ = 0;
    int failed_ = 0;
    ExitCode worst_ = ExitCode::Success;
};

}  // namespace

ExitCode RunWatchCommand(const CliArguments& arguments, Report& report) {
    std::optional<ImageChoice> choice;
    if (arguments.watchUpdate) {
        choice = ChooseImage(arguments, CarriedFirmwareVersion);
        if (!choice->image) {
            const UpdateEndRow& row = RowOf(choice->refusal.end);
            report.End(row.name, row.exitCode, row.message(choice->refusal, ""));
            return row.exitCode;
        }
    }
    std::unique_ptr<UpdateRecord> record;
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
    Bench bench(arguments, choice ? &*choice : nullptr, record.get(), report);
    return bench.Run();
}
