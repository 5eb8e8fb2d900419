// The window model as a table: what each device state, each phase and
// progress step, each end and each way the device comes back after an
// update makes of the whole view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/UpdateEnd.h"
#include "window-model/WindowModel.h"

namespace {

const FirmwareVersion kCarried{3, 33};
const std::string kVersionLabel = "Version 3.33";
const std::string kPort = "/dev/ttyACM0";
const std::string kWarning = "UPDATING FIRMWARE - DO NOT POWER DOWN";

DeviceState State(StateKind kind, const std::string& port = kPort) {
    DeviceState state;
    state.kind = kind;
    state.port = port;
    return state;
}

DeviceState Connected(FirmwareVersion version, bool offered) {
    DeviceState state = State(StateKind::Connected);
    state.hardwareType = 1;
    state.version = version;
    state.updateOffered = offered;
    return state;
}

DeviceState Older() {
    return Connected({3, 30}, true);
}

CheckResult Check(const DeviceState& state) {
    CheckResult report;
    report.state = state;
    return report;
}

UpdateOutcome Outcome(UpdateEnd end) {
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.blocks = 18;
    outcome.written = kCarried;
    return outcome;
}

CheckResult ReturnCheck(const DeviceState& state, UpdateOutcome outcome) {
    CheckResult report = Check(state);
    report.returnEnd = outcome;
    return report;
}

UpdateOutcome Returned(UpdateEnd end, FirmwareVersion version, const std::string& detail = {}) {
    UpdateOutcome outcome = Outcome(end);
    outcome.returned = version;
    outcome.detail = detail;
    return outcome;
}

using Step = std::function<void(WindowModel&)>;

Step Checked(const DeviceState& state) {
    return [state](WindowModel& model) { model.Checked(Check(state)); };
}
Step Click() {
    return [](WindowModel& model) { model.UpdateClicked(); };
}
Step PhaseStep(UpdatePhase phase) {
    return [phase](WindowModel& model) { model.Phase(phase); };
}
Step Block(std::uint32_t block) {
    return [block](WindowModel& model) {
        model.Progress({block * 4096ull, 18 * 4096ull, block, 18});
    };
}
Step End(const UpdateOutcome& outcome) {
    return [outcome](WindowModel& model) { model.Ended(outcome); };
}
Step Back(const DeviceState& state, const UpdateOutcome& outcome) {
    return [state, outcome](WindowModel& model) { model.Checked(ReturnCheck(state, outcome)); };
}
// The window shows the dialog and the user presses OK.
Step DialogOk() {
    return [](WindowModel& model) {
        model.DialogOpened();
        model.DialogClosed();
    };
}

// Older device, click, the update under way as far as the first block.
std::vector<Step> Writing() {
    return {Checked(Older()),
            Click(),
            PhaseStep(UpdatePhase::RestartingIntoBootloader),
            PhaseStep(UpdatePhase::WaitingForBootloader),
            PhaseStep(UpdatePhase::OpeningBootloader),
            PhaseStep(UpdatePhase::Erasing),
            PhaseStep(UpdatePhase::Writing),
            Block(1)};
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

struct ViewCase {
    const char* name;
    std::vector<Step> steps;
    WindowView view;
};

// A device found waiting in its bootloader, clicked, its first erase not
// acknowledged at all: the user is asked to replug it.
std::vector<Step> AwaitingReplug(const DeviceState& bootloader) {
    return {Checked(bootloader),
            Click(),
            PhaseStep(UpdatePhase::WaitingForBootloader),
            PhaseStep(UpdatePhase::OpeningBootloader),
            PhaseStep(UpdatePhase::Erasing),
            PhaseStep(UpdatePhase::WaitingForReplug)};
}

const std::string kBootloaderStatus = "MERVIX bootloader on /dev/ttyACM0 - firmware missing";
const std::string kReplugStatus = "MERVIX not answering - unplug it, plug it back in";
const std::string kReplugHint =
    "The device's bootloader is still waiting for the rest of an\n"
    "interrupted transfer and answers nothing until it is\n"
    "unplugged. Once it is plugged back in, the update goes on by\n"
    "itself (waiting up to 60 s).";
const std::string kCloseRefused =
    "The firmware update is still running. Closing now would leave the device without working "
    "firmware; the window can be closed when the update has finished.";
const std::string kOlderStatus = "MERVIX-3G v3.30 on /dev/ttyACM0 - connected";
const std::string kUpdatedStatus = "MERVIX-3G v3.33 on /dev/ttyACM0 - connected";

// The window's own sentence for the device that did not come back.
std::string NotReturnedMessage() {
    return "The firmware was written and verified, but the device did not come back on its "
           "application port within 15 seconds (last status: \"MERVIX not detected\"). Unplug "
           "the device and plug it in again; the window then shows its version.";
}

std::vector<ViewCase> Cases() {
    DeviceState refused = State(StateKind::CannotConnect);
    refused.accessHint =
        "No permission to open /dev/ttyACM0: add your user to the dialout group and log in again.";
    DeviceState unreadable = State(StateKind::RegistryUnreadable, "");
    unreadable.accessHint = "The device list cannot be read.";
    DeviceState bootloader = State(StateKind::Bootloader);
    bootloader.updateOffered = true;
    const std::vector<Step> complete =
        Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Verifying),
                         PhaseStep(UpdatePhase::Restarting), End(Outcome(UpdateEnd::Complete))});
    const DeviceState updated = Connected(kCarried, false);
    const std::string wrongVersion =
        "The device came back with firmware v3.30 instead of v3.33. Unplug the device, plug it in "
        "again and press \"Update Firmware\" again.";
    return {
        // Every device state.
        {"before the first check", {}, {.versionLabel = kVersionLabel}},
        {"unknown", {Checked(State(StateKind::Unknown, ""))}, {.versionLabel = kVersionLabel}},
        {"no device",
         {Checked(State(StateKind::NotDetected, ""))},
         {.status = "MERVIX not detected", .versionLabel = kVersionLabel}},
        {"several devices",
         {Checked(State(StateKind::Several, ""))},
         {.status = "ERROR: Multiple MERVIX found", .versionLabel = kVersionLabel}},
        {"port refused, with the hint in lines",
         {Checked(refused)},
         {.status = "MERVIX on /dev/ttyACM0 - cannot connect",
          .hint = "No permission to open /dev/ttyACM0: add your user to the\n"
                  "dialout group and log in again.",
          .versionLabel = kVersionLabel}},
        {"connected, older",
         {Checked(Older())},
         {.status = kOlderStatus, .versionLabel = kVersionLabel, .updateEnabled = true}},
        {"connected, up to date",
         {Checked(updated)},
         {.status = kUpdatedStatus, .versionLabel = kVersionLabel}},
        {"waiting in its bootloader",
         {Checked(bootloader)},
         {.status = kBootloaderStatus, .versionLabel = kVersionLabel, .updateEnabled = true}},
        {"held by another updater",
         {Checked(State(StateKind::UpdateInProgress))},
         {.status = "MERVIX on /dev/ttyACM0 - update in progress", .versionLabel = kVersionLabel}},
        {"held by another updater, away",
         {Checked(State(StateKind::UpdateInProgress, ""))},
         {.status = "MERVIX - update in progress", .versionLabel = kVersionLabel}},
        {"device list unreadable",
         {Checked(unreadable)},
         {.status = "ERROR: Device list cannot be read",
          .hint = "The device list cannot be read.",
          .versionLabel = kVersionLabel}},
        // The update, phase by phase.
        {"clicked",
         {Checked(Older()), Click()},
         {.status = kOlderStatus, .versionLabel = kVersionLabel}},
        {"click on a disabled button",
         {Checked(updated), Click()},
         {.status = kUpdatedStatus, .versionLabel = kVersionLabel}},
        {"restart request",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::RestartingIntoBootloader)},
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .phaseLine = "Asking the device to restart into its bootloader…"}},
        {"waiting for the bootloader: bar and warning from here",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::RestartingIntoBootloader),
          PhaseStep(UpdatePhase::WaitingForBootloader)},
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Waiting for the device's bootloader…",
          .warningVisible = true,
          .warning = kWarning}},
        {"opening the bootloader",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::OpeningBootloader)},
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Opening the device's bootloader…",
          .warningVisible = true,
          .warning = kWarning}},
        {"erasing",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::Erasing)},
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Erasing the device's firmware…",
          .warningVisible = true,
          .warning = kWarning}},
        {"writing, before the first block",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::Writing)},
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Writing…",
          .warningVisible = true,
          .warning = kWarning}},
        {"first block written",
         Writing(),
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .progress = 5,
          .phaseLine = "Writing block 1 of 18…",
          .warningVisible = true,
          .warning = kWarning}},
        {"verifying",
         Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Verifying)}),
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .progress = 100,
          .phaseLine = "Verifying…",
          .warningVisible = true,
          .warning = kWarning}},
        {"restarting",
         Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Restarting)}),
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .progress = 100,
          .phaseLine = "Restarting the device…",
          .warningVisible = true,
          .warning = kWarning}},
        {"complete: waiting for the device",
         complete,
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progress = 100,
          .phaseLine = "Restarting the device…"}},
        {"complete, device away meanwhile",
         Then(complete, {Checked(State(StateKind::NotDetected, ""))}),
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .phaseLine = "Restarting the device…"}},
        // The device's return.
        {"back with the version written",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried))}),
         {.status = kUpdatedStatus,
          .versionLabel = kVersionLabel,
          .successLine = "Updated to v3.33"}},
        {"success line stays while the state does",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried)), Checked(updated)}),
         {.status = kUpdatedStatus,
          .versionLabel = kVersionLabel,
          .successLine = "Updated to v3.33"}},
        {"success line goes with the next change",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried)),
                         Checked(State(StateKind::NotDetected, ""))}),
         {.status = "MERVIX not detected", .versionLabel = kVersionLabel}},
        {"back with another version",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30}))}),
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .dialog = DialogRequest{"Error", wrongVersion, DialogIcon::Error,
                                  DialogButtons::OkAndSaveReport}}},
        {"back with another version, after OK",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30})), DialogOk()}),
         {.status = kOlderStatus, .versionLabel = kVersionLabel, .updateEnabled = true}},
        {"never back: the tool's message, the status as usual",
         Then(complete, {Back(State(StateKind::NotDetected, ""),
                              Returned(UpdateEnd::NotReturned, {}, "MERVIX not detected"))}),
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .dialog = DialogRequest{"Error", NotReturnedMessage(), DialogIcon::Error,
                                  DialogButtons::OkAndSaveReport}}},
        {"never back, after OK",
         Then(complete, {Back(State(StateKind::NotDetected, ""),
                              Returned(UpdateEnd::NotReturned, {}, "MERVIX not detected")),
                         DialogOk()}),
         {.status = "MERVIX not detected", .versionLabel = kVersionLabel}},
        // A bootloader that answers nothing: the user is asked to replug it.
        {"asked to unplug and plug back in: the status says why, no warning",
         AwaitingReplug(bootloader),
         {.status = kReplugStatus,
          .hint = kReplugHint,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Unplug the device and plug it back in…"}},
        {"back from the replug: the status as checked, the warning again",
         Then(AwaitingReplug(bootloader),
              {PhaseStep(UpdatePhase::OpeningBootloader), PhaseStep(UpdatePhase::Erasing)}),
         {.status = kBootloaderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Erasing the device's firmware…",
          .warningVisible = true,
          .warning = kWarning}},
        {"not back in time: the status as checked, the tool's message",
         Then(AwaitingReplug(bootloader), {End(Outcome(UpdateEnd::NotReplugged))}),
         {.status = kBootloaderStatus,
          .versionLabel = kVersionLabel,
          .dialog = DialogRequest{"Error",
                                  UpdateEndMessage(Outcome(UpdateEnd::NotReplugged),
                                                   "press \"Update Firmware\" again"),
                                  DialogIcon::Error, DialogButtons::OkAndSaveReport}}},
        {"close while the replug is awaited is refused",
         Then(AwaitingReplug(bootloader), {[](WindowModel& model) {
                  EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
              }}),
         {.status = kReplugStatus,
          .hint = kReplugHint,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Unplug the device and plug it back in…",
          .dialog = DialogRequest{"MERVIX Updater", kCloseRefused, DialogIcon::Warning}}},
        // Closing.
        {"close during the update is refused and says why",
         Then(Writing(), {[](WindowModel& model) {
                  EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
              }}),
         {.status = kOlderStatus,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .progress = 5,
          .phaseLine = "Writing block 1 of 18…",
          .warningVisible = true,
          .warning = kWarning,
          .dialog = DialogRequest{"MERVIX Updater", kCloseRefused, DialogIcon::Warning}}},
        {"close when idle",
         {Checked(Older()),
          [](WindowModel& model) { EXPECT_EQ(model.CloseRequested(), CloseAnswer::Close); }},
         {.status = kOlderStatus, .versionLabel = kVersionLabel, .updateEnabled = true}},
    };
}

WindowView ViewAfter(const std::vector<Step>& steps) {
    WindowModel model(kCarried);
    for (const Step& step : steps) step(model);
    return model.View();
}

// Every field named, so a failure shows what differs.
void ExpectView(const WindowView& seen, const WindowView& expected) {
    EXPECT_EQ(seen.status, expected.status);
    EXPECT_EQ(seen.hint, expected.hint);
    EXPECT_EQ(seen.versionLabel, expected.versionLabel);
    EXPECT_EQ(seen.updateEnabled, expected.updateEnabled);
    EXPECT_EQ(seen.progressVisible, expected.progressVisible);
    EXPECT_EQ(seen.progress, expected.progress);
    EXPECT_EQ(seen.phaseLine, expected.phaseLine);
    EXPECT_EQ(seen.successLine, expected.successLine);
    EXPECT_EQ(seen.warningVisible, expected.warningVisible);
    EXPECT_EQ(seen.warning, expected.warning);
    ASSERT_EQ(seen.dialog.has_value(), expected.dialog.has_value());
    if (seen.dialog) {
        EXPECT_EQ(seen.dialog->caption, expected.dialog->caption);
        EXPECT_EQ(seen.dialog->text, expected.dialog->text);
        EXPECT_EQ(seen.dialog->icon, expected.dialog->icon);
        EXPECT_EQ(seen.dialog->buttons, expected.dialog->buttons);
    }
    EXPECT_EQ(seen, expected);
}

TEST(WindowModel, EachStatePhaseEndAndReturnGivesItsWholeView) {
    for (const ViewCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ExpectView(ViewAfter(c.steps), c.view);
    }
}

// Each block moves the bar to its share of the image and names itself.
TEST(WindowModel, EveryProgressStepShowsItsBlockAndShare) {
    WindowModel model(kCarried);
    for (const Step& step : Writing()) step(model);
    for (std::uint32_t block = 1; block <= 18; ++block) {
        SCOPED_TRACE(block);
        model.Progress({block * 4096ull, 18 * 4096ull, block, 18});
        EXPECT_EQ(model.View().progress, static_cast<int>(block * 100 / 18));
        EXPECT_EQ(model.View().phaseLine, "Writing block " + std::to_string(block) + " of 18…");
        EXPECT_TRUE(model.View().progressVisible);
        EXPECT_FALSE(model.View().updateEnabled);
    }
}

// Every end the update itself can have but Complete: the warning and the bar
// go, the dialog says what happened and what to do next in the window's
// terms, and the button waits for its OK, then follows the device again.
TEST(WindowModel, EveryFailedEndShowsItsMessageAndThenOffersTheButtonAgain) {
    for (const UpdateEnd end :
         {UpdateEnd::UpdateInProgress, UpdateEnd::BootloaderNotEntered, UpdateEnd::NoBootloaderPort,
          UpdateEnd::MultipleBootloaders, UpdateEnd::PortNotOpened, UpdateEnd::EraseNotAcknowledged,
          UpdateEnd::BlockNotAcknowledged, UpdateEnd::ChecksumMismatch, UpdateEnd::ChecksumMissing,
          UpdateEnd::InternalError, UpdateEnd::Interrupted, UpdateEnd::ReplugStopped,
          UpdateEnd::NotReplugged, UpdateEnd::NoImage}) {
        const UpdateEndRow& row = RowOf(end);
        SCOPED_TRACE(std::string(row.name));
        WindowModel model(kCarried);
        for (const Step& step : Writing()) step(model);
        UpdateOutcome outcome = Outcome(row.end);
        outcome.block = 4;
        outcome.left = DeviceLeft::InBootloader;
        outcome.port = "/dev/ttyACM0";
        model.Ended(outcome);

        WindowView expected{
            .status = kOlderStatus,
            .versionLabel = kVersionLabel,
            .progress = 5,
            .dialog = DialogRequest{"Error",
                                    UpdateEndMessage(outcome,
                                                     "press \"Update Firmware\" "
                                                     "again"),
                                    DialogIcon::Error, DialogButtons::OkAndSaveReport}};
        ExpectView(model.View(), expected);
        EXPECT_FALSE(model.Updating());
        EXPECT_FALSE(model.View().dialog->text.empty());

        model.DialogOpened();
        EXPECT_FALSE(model.View().dialog);
        EXPECT_FALSE(model.View().updateEnabled);
        model.DialogClosed();
        EXPECT_TRUE(model.View().updateEnabled);
        EXPECT_EQ(model.CloseRequested(), CloseAnswer::Close);
    }
}

}  // namespace
