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

// The version given to each WindowModel and reported as written by Outcome(). The texts below
// spell it out as v3.33, so a change here must be made in each of them by hand as well.
const FirmwareVersion kCarried{3, 33};
// Expected alone whenever no installed version is known, as for a device in its bootloader or one
// that is away. The two labels below put the installed version in front of the same words.
const std::string kVersionLabel = "This updater carries v3.33";
const std::string kOlderVersions = "Installed v3.30 · This updater carries v3.33";
const std::string kCurrentVersions = "Installed v3.33 · This updater carries v3.33";
// The name MERVIX-3G comes with hardwareType 1, which Connected() sets. An update started from the
// bootloader state, where the type is left unset, is expected to say plain MERVIX instead.
const std::string kUpdatingStatus = "Updating MERVIX-3G on /dev/ttyACM0 to v3.33";
// Stands from the Complete end until the check that brings the device's return. An ordinary check
// in between, even one that finds no device, must not replace it with "MERVIX not detected".
const std::string kRestartingStatus = "Restarting MERVIX-3G on /dev/ttyACM0…";
// Expected as the notice only while no device is detected and nothing more pressing is to be said:
// a failure's line takes its place, and during the restart after an update there is no notice at
// all.
const std::string kConnectAdvice =
    "Connect the MERVIX to a USB port of this computer with a USB data cable; a cable that only "
    "charges carries no data.";
const std::string kPort = "/dev/ttyACM0";
const std::string kWarning = "UPDATING FIRMWARE - DO NOT POWER DOWN";

// Sets only kind and port; hardware type, version, hint and offer keep their defaults until a case
// fills them in. Cases for a state without a port must pass "" themselves, since the default is
// kPort.
DeviceState State(StateKind kind, const std::string& port = kPort) {
    DeviceState state;
    state.kind = kind;
    state.port = port;
    return state;
}

// The offer is a parameter of its own because it does not follow from the version: with kCarried
// and false the button stays off, while kCarried and true stands for the downgrade switch and
// leads to the question.
DeviceState Connected(FirmwareVersion version, bool offered) {
    DeviceState state = State(StateKind::Connected);
    state.hardwareType = 1;
    state.version = version;
    state.updateOffered = offered;
    return state;
}

// 3.30 is below the carried 3.33, so a click on this device starts the update at once, without the
// question that the same or a newer version brings up.
DeviceState Older() {
    return Connected({3, 30}, true);
}

// An ordinary check: returnEnd stays unset, so the model gets a state and no verdict on an update.
// ReturnCheck() adds that verdict.
CheckResult Check(const DeviceState& state) {
    CheckResult report;
    report.state = state;
    return report;
}

// The 18 blocks agree with the total that Block() reports. The fields left out here, such as
// block, left and port, are set by the tests whose messages may name them.
UpdateOutcome Outcome(UpdateEnd end) {
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.blocks = 18;
    outcome.written = kCarried;
    return outcome;
}

// State and verdict travel in one CheckResult, so the model learns in a single Checked() call both
// what the device is now and how the update turned out.
CheckResult ReturnCheck(const DeviceState& state, UpdateOutcome outcome) {
    CheckResult report = Check(state);
    report.returnEnd = outcome;
    return report;
}

// The version is what the device reported after its restart, in contrast to written, which stays
// kCarried. For NotReturned there is none, so the cases pass {} and give the last status seen as
// detail, which the message then quotes.
UpdateOutcome Returned(UpdateEnd end, FirmwareVersion version, const std::string& detail = {}) {
    UpdateOutcome outcome = Outcome(end);
    outcome.returned = version;
    outcome.detail = detail;
    return outcome;
}

using Step = std::function<void(WindowModel&)>;

// The state is captured by value because the step runs later, in ViewAfter(), when the temporary
// it was built from is long gone. The other steps that take arguments do the same.
Step Checked(const DeviceState& state) {
    return [state](WindowModel& model) { model.Checked(Check(state)); };
}
Step Click() {
    // The click is passed on whatever the button shows, so a case can also prove that the model
    // ignores it while no update is offered.
    return [](WindowModel& model) { model.UpdateClicked(); };
}
// The phase decides more than the phase line. The bar and the warning are expected from
// WaitingForBootloader on, not yet during the restart request, and WaitingForReplug keeps the bar
// but drops the warning, since the user is then told to unplug the device.
Step PhaseStep(UpdatePhase phase) {
    return [phase](WindowModel& model) { model.Phase(phase); };
}
// A block written, elapsedMs after the first was sent.
Step Block(std::uint32_t block, std::int64_t elapsedMs = 0) {
    return [block, elapsedMs](WindowModel& model) {
        // Block(3, 3000) reports 12288 of 73728 bytes, block 3 of 18. Three blocks in 3 s leave 15
        // at 1 s each, hence "about 15 s left"; with 90000 ms it is 30 s a block, 450 s or 7.5
        // min, shown as "about 8 min left". The ull suffix makes the products 64 bits wide.
        model.Progress({block * 4096ull, 18 * 4096ull, block, 18, elapsedMs});
    };
}
Step End(const UpdateOutcome& outcome) {
    return [outcome](WindowModel& model) { model.Ended(outcome); };
}
// Used after a Complete end in place of Checked(), which would leave the model still waiting for
// the device's return.
Step Back(const DeviceState& state, const UpdateOutcome& outcome) {
    return [state, outcome](WindowModel& model) { model.Checked(ReturnCheck(state, outcome)); };
}
// The window shows the dialog and the user presses OK.
Step DialogOk() {
    return [](WindowModel& model) {
        // Opening takes the request out of the view while the button stays off; only closing lets
        // the button follow the device again. Both calls are needed, in this order, for the view
        // after OK.
        model.DialogOpened();
        model.DialogClosed();
    };
}
// The window shows the dialog and the user ends it with answer.
Step Answer(DialogAnswer answer) {
    return [answer](WindowModel& model) {
        // The dialog is closed before the answer is passed on, so the model starts or drops the
        // update with no dialog open.
        model.DialogOpened();
        model.DialogClosed();
        model.Answered(answer);
    };
}

// Older device, click, the update under way as far as the first block.
std::vector<Step> Writing() {
    // Leaves the view at 5%, from 1 * 100 / 18, with no time left shown because the block comes
    // with an elapsed time of 0. Many cases and both later tests build on this point, so a step
    // changed here changes their expected views too.
    return {Checked(Older()),
            Click(),
            PhaseStep(UpdatePhase::RestartingIntoBootloader),
            PhaseStep(UpdatePhase::WaitingForBootloader),
            PhaseStep(UpdatePhase::OpeningBootloader),
            PhaseStep(UpdatePhase::Erasing),
            PhaseStep(UpdatePhase::Writing),
            Block(1)};
}

// Takes the first list by value and extends the copy, so a shared list such as complete can be the
// start of many cases without one case's steps leaking into the next.
std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// One row of the table. The steps run on a new model and the view is compared as a whole, so a
// field that a row does not name is still checked, against its default.
struct ViewCase {
    const char* name;
    std::vector<Step> steps;
    WindowView view;
};

// A device found waiting in its bootloader, clicked, its first erase not
// acknowledged at all: the user is asked to replug it.
std::vector<Step> AwaitingReplug(const DeviceState& bootloader) {
    // There is no RestartingIntoBootloader step, since the device is already in its bootloader
    // when clicked. The state is passed in so that the cases can share the one Cases() prepares,
    // which must have updateOffered set or the click would do nothing.
    return {Checked(bootloader),
            Click(),
            PhaseStep(UpdatePhase::WaitingForBootloader),
            PhaseStep(UpdatePhase::OpeningBootloader),
            PhaseStep(UpdatePhase::Erasing),
            PhaseStep(UpdatePhase::WaitingForReplug)};
}

// Also the status to which the window returns when the replug is not done in time, because the
// state last checked is then shown again.
const std::string kBootloaderStatus = "MERVIX bootloader on /dev/ttyACM0 - firmware missing";
const std::string kReplugStatus = "MERVIX not answering - unplug it, plug it back in";
// The same words as kReplugNotice with line breaks put in; the view carries both, the hint in
// lines and the notice in one piece. A change of wording has to be made in both.
const std::string kReplugHint =
    "The device's bootloader is still waiting for the rest of an\n"
    "interrupted transfer and answers nothing until it is\n"
    "unplugged. Once it is plugged back in, the update goes on by\n"
    "itself (waiting up to 60 s).";
const std::string kReplugNotice =
    "The device's bootloader is still waiting for the rest of an interrupted transfer and answers "
    "nothing until it is unplugged. Once it is plugged back in, the update goes on by itself "
    "(waiting up to 60 s).";
// The installed and the carried version are both v3.33 here. For a newer device the question has
// other words, "an older one" in place of "the same version", and its case writes them out.
std::string SameVersionQuestion() {
    return "The device runs v3.33, and this updater carries v3.33, the same version. Write v3.33 "
           "to the device all the same? OK writes it; Cancel leaves the device as it is.";
}
// One text for every refusal: it is expected both while blocks are written and while the replug is
// awaited, when the update also counts as running.
const std::string kCloseRefused =
    "The firmware update is still running. Closing now would leave the device without working "
    "firmware; the window can be closed when the update has finished.";
// Shown before the update and again after a failed one, because a failed end puts the status back
// to the device as last checked.
const std::string kOlderStatus = "MERVIX-3G v3.30 on /dev/ttyACM0 - connected";
const std::string kUpdatedStatus = "MERVIX-3G v3.33 on /dev/ttyACM0 - connected";

// The window's own sentence for the device that did not come back.
std::string NotReturnedMessage() {
    // The quoted status is the detail of the outcome, so this text fits only outcomes built with
    // "MERVIX not detected" as their detail. Dialog and notice share it, the notice with "Update
    // failed. " in front.
    return "The firmware was written and verified, but the device did not come back on its "
           "application port within 15 seconds (last status: \"MERVIX not detected\"). Unplug "
           "the device and plug it in again; the window then shows its version.";
}

// Prepares the states, step lists and messages that several rows share, then returns the table.
// Rows that follow one story, such as complete, return, dialog, OK and replug, each replay it from
// the start, so they can be reordered or removed one by one.
std::vector<ViewCase> Cases() {
    DeviceState refused = State(StateKind::CannotConnect);
    // Expected twice in the view: broken into lines as the hint, and unbroken as the notice.
    refused.accessHint =
        "No permission to open /dev/ttyACM0: add your user to the dialout group and log in again.";
    DeviceState unreadable = State(StateKind::RegistryUnreadable, "");
    unreadable.accessHint = "The device list cannot be read.";
    DeviceState bootloader = State(StateKind::Bootloader);
    // The offer makes the button usable. Type and version stay unset, so the status says plain
    // MERVIX and the label names no installed version.
    bootloader.updateOffered = true;
    // Complete does not finish the matter for the window: the bar and the warning go, but the
    // status says restarting and the button stays off until a check brings the return. The jump
    // from block 1 to 18 is enough to bring the progress to 100.
    const std::vector<Step> complete =
        Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Verifying),
                         PhaseStep(UpdatePhase::Restarting), End(Outcome(UpdateEnd::Complete))});
    // Not offered, so the button stays off after a successful update. The success line is expected
    // to outlast further checks with this same state and to go once the state changes.
    const DeviceState updated = Connected(kCarried, false);
    // The failure's line built from this text outlasts OK and repeated checks of the same state.
    // It goes when the device is seen to be away, even if the same old version comes back, or when
    // the next update is clicked.
    const std::string wrongVersion =
        "The device came back with firmware v3.30 instead of v3.33. Unplug the device, plug it in "
        "again and press \"Update Firmware\" again.";
    // Taken from the function instead of written out, so the rows check that the model shows that
    // message, not how it is worded. The second argument must be the same advice the model itself
    // passes.
    const std::string notReplugged =
        UpdateEndWindowMessage(Outcome(UpdateEnd::NotReplugged), "press \"Update Firmware\" again");
    // Designated initializers must name the fields in the order WindowView declares them, so a
    // field moved there means moving it in these rows. What a row leaves out is expected at its
    // default, which is how rows say that there is no bar, no warning or no dialog.
    return {
        // Every device state.
        {"before the first check", {}, {.versionLabel = kVersionLabel}},
        {"unknown", {Checked(State(StateKind::Unknown, ""))}, {.versionLabel = kVersionLabel}},
        {"no device: how to connect one, the picture dimmed",
         {Checked(State(StateKind::NotDetected, ""))},
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .notice = kConnectAdvice,
          .pictureDimmed = true}},
        {"several devices",
         {Checked(State(StateKind::Several, ""))},
         {.status = "ERROR: Multiple MERVIX found", .versionLabel = kVersionLabel}},
        {"port refused: the hint in lines and in sight",
         {Checked(refused)},
         {.status = "MERVIX on /dev/ttyACM0 - cannot connect",
          .hint = "No permission to open /dev/ttyACM0: add your user to the\n"
                  "dialout group and log in again.",
          .versionLabel = kVersionLabel,
          .notice = refused.accessHint}},
        {"connected, older",
         {Checked(Older())},
         {.status = kOlderStatus, .versionLabel = kOlderVersions, .updateEnabled = true}},
        {"connected, up to date",
         {Checked(updated)},
         {.status = kUpdatedStatus, .versionLabel = kCurrentVersions}},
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
          .versionLabel = kVersionLabel,
          .notice = "The device list cannot be read."}},
        // The update, phase by phase: the status names it from the click on.
        {"clicked",
         {Checked(Older()), Click()},
         {.status = kUpdatingStatus, .versionLabel = kOlderVersions}},
        {"click on a disabled button",
         {Checked(updated), Click()},
         {.status = kUpdatedStatus, .versionLabel = kCurrentVersions}},
        {"restart request",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::RestartingIntoBootloader)},
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .phaseLine = "Asking the device to restart into its bootloader…"}},
        {"waiting for the bootloader: bar and warning from here",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::RestartingIntoBootloader),
          PhaseStep(UpdatePhase::WaitingForBootloader)},
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .phaseLine = "Waiting for the device's bootloader…",
          .warningVisible = true,
          .warning = kWarning}},
        {"opening the bootloader",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::OpeningBootloader)},
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .phaseLine = "Opening the device's bootloader…",
          .warningVisible = true,
          .warning = kWarning}},
        {"erasing",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::Erasing)},
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .phaseLine = "Erasing the device's firmware…",
          .warningVisible = true,
          .warning = kWarning}},
        {"writing, before the first block",
         {Checked(Older()), Click(), PhaseStep(UpdatePhase::WaitingForBootloader),
          PhaseStep(UpdatePhase::Writing)},
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .phaseLine = "Writing…",
          .warningVisible = true,
          .warning = kWarning}},
        {"first block written: its share, too early for the time left",
         Writing(),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 5,
          .phaseLine = "Writing block 1 of 18…",
          .shareLine = "5%",
          .warningVisible = true,
          .warning = kWarning}},
        {"third block written in 3 s: the time left at that rate",
         Then(Writing(), {Block(2, 2000), Block(3, 3000)}),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 16,
          .phaseLine = "Writing block 3 of 18…",
          .shareLine = "16% · about 15 s left",
          .warningVisible = true,
          .warning = kWarning}},
        {"a slow port: the time left in minutes",
         Then(Writing(), {Block(3, 90000)}),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 16,
          .phaseLine = "Writing block 3 of 18…",
          .shareLine = "16% · about 8 min left",
          .warningVisible = true,
          .warning = kWarning}},
        {"verifying",
         Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Verifying)}),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 100,
          .phaseLine = "Verifying…",
          .warningVisible = true,
          .warning = kWarning}},
        {"restarting",
         Then(Writing(), {Block(18), PhaseStep(UpdatePhase::Restarting)}),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 100,
          .phaseLine = "Restarting the device…",
          .warningVisible = true,
          .warning = kWarning}},
        {"complete: waiting for the device",
         complete,
         {.status = kRestartingStatus,
          .versionLabel = kOlderVersions,
          .progress = 100,
          .phaseLine = "Restarting the device…"}},
        {"complete, device away meanwhile: still restarting, the picture lit",
         Then(complete, {Checked(State(StateKind::NotDetected, ""))}),
         {.status = kRestartingStatus,
          .versionLabel = kVersionLabel,
          .phaseLine = "Restarting the device…"}},
        // The device's return.
        {"back with the version written",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried))}),
         {.status = kUpdatedStatus,
          .versionLabel = kCurrentVersions,
          .successLine = "Updated to v3.33"}},
        {"success line stays while the state does",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried)), Checked(updated)}),
         {.status = kUpdatedStatus,
          .versionLabel = kCurrentVersions,
          .successLine = "Updated to v3.33"}},
        {"success line goes with the next change",
         Then(complete, {Back(updated, Returned(UpdateEnd::Updated, kCarried)),
                         Checked(State(StateKind::NotDetected, ""))}),
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .notice = kConnectAdvice,
          .pictureDimmed = true}},
        {"back with another version: the dialog and the failure's line",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30}))}),
         {.status = kOlderStatus,
          .versionLabel = kOlderVersions,
          .notice = "Update failed. " + wrongVersion,
          .noticeIsFailure = true,
          .dialog = DialogRequest{"Error", wrongVersion, DialogIcon::Error,
                                  DialogButtons::OkAndSaveReport}}},
        {"back with another version, after OK: the line stays",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30})), DialogOk()}),
         {.status = kOlderStatus,
          .versionLabel = kOlderVersions,
          .updateEnabled = true,
          .notice = "Update failed. " + wrongVersion,
          .noticeIsFailure = true}},
        {"failure's line stays while the device is checked again",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30})), DialogOk(),
                         Checked(Older()), Checked(Older())}),
         {.status = kOlderStatus,
          .versionLabel = kOlderVersions,
          .updateEnabled = true,
          .notice = "Update failed. " + wrongVersion,
          .noticeIsFailure = true}},
        {"failure's line goes with a replug",
         Then(complete, {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30})), DialogOk(),
                         Checked(State(StateKind::NotDetected, "")), Checked(Older())}),
         {.status = kOlderStatus, .versionLabel = kOlderVersions, .updateEnabled = true}},
        {"failure's line goes with the next update",
         Then(complete,
              {Back(Older(), Returned(UpdateEnd::WrongVersion, {3, 30})), DialogOk(), Click()}),
         {.status = kUpdatingStatus, .versionLabel = kOlderVersions}},
        {"never back: the window's message, the status as usual",
         Then(complete, {Back(State(StateKind::NotDetected, ""),
                              Returned(UpdateEnd::NotReturned, {}, "MERVIX not detected"))}),
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .notice = "Update failed. " + NotReturnedMessage(),
          .noticeIsFailure = true,
          .pictureDimmed = true,
          .dialog = DialogRequest{"Error", NotReturnedMessage(), DialogIcon::Error,
                                  DialogButtons::OkAndSaveReport}}},
        {"never back, after OK",
         Then(complete, {Back(State(StateKind::NotDetected, ""),
                              Returned(UpdateEnd::NotReturned, {}, "MERVIX not detected")),
                         DialogOk()}),
         {.status = "MERVIX not detected",
          .versionLabel = kVersionLabel,
          .notice = "Update failed. " + NotReturnedMessage(),
          .noticeIsFailure = true,
          .pictureDimmed = true}},
        {"never back, then plugged back in with the version written",
         Then(complete, {Back(State(StateKind::NotDetected, ""),
                              Returned(UpdateEnd::NotReturned, {}, "MERVIX not detected")),
                         DialogOk(), Checked(State(StateKind::NotDetected, "")), Checked(updated)}),
         {.status = kUpdatedStatus, .versionLabel = kCurrentVersions}},
        // A bootloader that answers nothing: the user is asked to replug it.
        {"asked to unplug and plug back in: the status says why, no warning",
         AwaitingReplug(bootloader),
         {.status = kReplugStatus,
          .hint = kReplugHint,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Unplug the device and plug it back in…",
          .notice = kReplugNotice}},
        {"back from the replug: the status names the update, the warning again",
         Then(AwaitingReplug(bootloader),
              {PhaseStep(UpdatePhase::OpeningBootloader), PhaseStep(UpdatePhase::Erasing)}),
         {.status = "Updating MERVIX on /dev/ttyACM0 to v3.33",
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Erasing the device's firmware…",
          .warningVisible = true,
          .warning = kWarning}},
        {"not back in time: the status as checked, the window's message",
         Then(AwaitingReplug(bootloader), {End(Outcome(UpdateEnd::NotReplugged))}),
         {.status = kBootloaderStatus,
          .versionLabel = kVersionLabel,
          .notice = "Update failed. " + notReplugged,
          .noticeIsFailure = true,
          .dialog = DialogRequest{"Error", notReplugged, DialogIcon::Error,
                                  DialogButtons::OkAndSaveReport}}},
        {"close while the replug is awaited is refused",
         Then(AwaitingReplug(bootloader), {[](WindowModel& model) {
                  // The answer is checked when the step runs, inside ViewAfter(), and the row then
                  // checks the other half of the refusal: the dialog has been added and the
                  // request to replug still stands behind it.
                  EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
              }}),
         {.status = kReplugStatus,
          .hint = kReplugHint,
          .versionLabel = kVersionLabel,
          .progressVisible = true,
          .phaseLine = "Unplug the device and plug it back in…",
          .notice = kReplugNotice,
          .dialog = DialogRequest{"MERVIX Updater", kCloseRefused, DialogIcon::Warning}}},
        // Closing.
        {"close during the update is refused and says why",
         Then(Writing(), {[](WindowModel& model) {
                  // Apart from the dialog the expected view equals that of the first block
                  // written: a refused close must not disturb the bar, the share or the warning.
                  EXPECT_EQ(model.CloseRequested(), CloseAnswer::Refused);
              }}),
         {.status = kUpdatingStatus,
          .versionLabel = kOlderVersions,
          .progressVisible = true,
          .progress = 5,
          .phaseLine = "Writing block 1 of 18…",
          .shareLine = "5%",
          .warningVisible = true,
          .warning = kWarning,
          .dialog = DialogRequest{"MERVIX Updater", kCloseRefused, DialogIcon::Warning}}},
        {"close when idle",
         {Checked(Older()),
          [](WindowModel& model) { EXPECT_EQ(model.CloseRequested(), CloseAnswer::Close); }},
         {.status = kOlderStatus, .versionLabel = kOlderVersions, .updateEnabled = true}},
        // With the downgrade switch: a question before the same or an older
        // version is written.
        {"the same version: the question, nothing started",
         {Checked(Connected(kCarried, true)), Click()},
         {.status = kUpdatedStatus,
          .versionLabel = kCurrentVersions,
          .dialog = DialogRequest{"MERVIX Updater", SameVersionQuestion(), DialogIcon::Warning,
                                  DialogButtons::OkAndCancel}}},
        {"a newer device: the question names the older version",
         {Checked(Connected({4, 0}, true)), Click()},
         {.status = "MERVIX-3G v4.0 on /dev/ttyACM0 - connected",
          .versionLabel = "Installed v4.0 · This updater carries v3.33",
          .dialog =
              DialogRequest{
                  "MERVIX Updater",
                  "The device runs v4.0, and this updater carries v3.33, an older one. Write v3.33 "
                  "to "
                  "the device all the same? OK writes it; Cancel leaves the device as it is.",
                  DialogIcon::Warning, DialogButtons::OkAndCancel}}},
        {"the question answered OK: the update starts",
         {Checked(Connected(kCarried, true)), Click(), Answer(DialogAnswer::Ok)},
         {.status = "Updating MERVIX-3G on /dev/ttyACM0 to v3.33",
          .versionLabel = kCurrentVersions}},
        {"the question cancelled: nothing starts, the button again",
         {Checked(Connected(kCarried, true)), Click(), Answer(DialogAnswer::Cancel)},
         {.status = kUpdatedStatus, .versionLabel = kCurrentVersions, .updateEnabled = true}},
        {"an older device: no question",
         {Checked(Older()), Click()},
         {.status = kUpdatingStatus, .versionLabel = kOlderVersions}},
    };
}

// Each call has a model of its own, so no case depends on another. Only the view after the last
// step is returned; a view in between is checked only if a row of its own stops there.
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
    EXPECT_EQ(seen.shareLine, expected.shareLine);
    EXPECT_EQ(seen.notice, expected.notice);
    EXPECT_EQ(seen.noticeIsFailure, expected.noticeIsFailure);
    EXPECT_EQ(seen.pictureDimmed, expected.pictureDimmed);
    // ASSERT leaves this function when only one of the two views has a dialog, so the lines below
    // can read both. The caller goes on with its next statement.
    ASSERT_EQ(seen.dialog.has_value(), expected.dialog.has_value());
    if (seen.dialog) {
        EXPECT_EQ(seen.dialog->caption, expected.dialog->caption);
        EXPECT_EQ(seen.dialog->text, expected.dialog->text);
        EXPECT_EQ(seen.dialog->icon, expected.dialog->icon);
        EXPECT_EQ(seen.dialog->buttons, expected.dialog->buttons);
    }
    // Compares the views as a whole too, so a difference in a field that the comparison covers but
    // the list above lacks still fails the test. A new field belongs in the list as well, or the
    // failure will not name it.
    EXPECT_EQ(seen, expected);
}

TEST(WindowModel, EachStatePhaseEndAndReturnGivesItsWholeView) {
    // The table is a temporary, but the loop keeps it alive until it ends, so the reference to
    // each row stays valid.
    for (const ViewCase& c : Cases()) {
        // Adds the row's name to any failure below, including one from an expectation inside a
        // step; without it the message would not tell which row failed.
        SCOPED_TRACE(c.name);
        ExpectView(ViewAfter(c.steps), c.view);
    }
}

// Each block moves the bar to its share of the image and names itself.
TEST(WindowModel, EveryProgressStepShowsItsBlockAndShare) {
    WindowModel model(kCarried);
    for (const Step& step : Writing()) step(model);
    // Writing() has already reported block 1, so the first round reports it again and must show
    // the same 5%.
    for (std::uint32_t block = 1; block <= 18; ++block) {
        SCOPED_TRACE(block);
        // No elapsed time is given, and the share line is therefore expected to hold the
        // percentage alone, with no time left.
        model.Progress({block * 4096ull, 18 * 4096ull, block, 18});
        // The share is rounded down by integer division: block 3 gives 300 / 18 = 16, block 17
        // gives 94, and only block 18 reaches 100, so the bar is not full before the last block.
        EXPECT_EQ(model.View().progress, static_cast<int>(block * 100 / 18));
        EXPECT_EQ(model.View().phaseLine, "Writing block " + std::to_string(block) + " of 18…");
        EXPECT_EQ(model.View().shareLine, std::to_string(block * 100 / 18) + "%");
        EXPECT_TRUE(model.View().progressVisible);
        // The device last checked is offered an update, yet the button must stay off as long as
        // one is running.
        EXPECT_FALSE(model.View().updateEnabled);
    }
}

// Every end the update itself can have but Complete: the warning and the bar
// go, the dialog says what happened and what to do next in the window's
// terms, and the button waits for its OK, then follows the device again.
TEST(WindowModel, EveryFailedEndShowsItsMessageAndThenOffersTheButtonAgain) {
    // The list is kept by hand, so a new end is not covered until it is added here. Updated,
    // WrongVersion and NotReturned are absent because they are judged from the device's return and
    // have their rows in the table above.
    for (const UpdateEnd end :
         {UpdateEnd::UpdateInProgress, UpdateEnd::BootloaderNotEntered, UpdateEnd::NoBootloaderPort,
          UpdateEnd::MultipleBootloaders, UpdateEnd::PortNotOpened, UpdateEnd::EraseNotAcknowledged,
          UpdateEnd::BlockNotAcknowledged, UpdateEnd::ChecksumMismatch, UpdateEnd::ChecksumMissing,
          UpdateEnd::InternalError, UpdateEnd::Interrupted, UpdateEnd::ReplugStopped,
          UpdateEnd::NotReplugged, UpdateEnd::NoImage}) {
        // The row tells through namesRemedy whether the end's own message already says what to do,
        // which decides below whether the notice needs advice added.
        const UpdateEndRow& row = RowOf(end);
        SCOPED_TRACE(std::string(row.name));
        WindowModel model(kCarried);
        for (const Step& step : Writing()) step(model);
        UpdateOutcome outcome = Outcome(row.end);
        // Block, left and port are filled in before Ended(), because messages may name them and
        // the model and the expected text must work from the same facts.
        outcome.block = 4;
        outcome.left = DeviceLeft::InBootloader;
        outcome.port = "/dev/ttyACM0";
        model.Ended(outcome);

        // Built by the same function the model is expected to use, so this checks that the dialog
        // shows it unchanged. The advice must match the model's own word for word.
        const std::string message =
            UpdateEndWindowMessage(outcome, "press \"Update Firmware\" again");
        // A message that says nothing of what to do gets the window's advice.
        const std::string line =
            "Update failed. " + message +
            (row.namesRemedy ? ""
                             : " Unplug the device, plug it in again and press \"Update "
                               "Firmware\" again.");
        // The status is back to the device as last checked. Progress keeps the 5 from block 1
        // although the bar is hidden, and updateEnabled is left at its default, off, because the
        // dialog has not been closed yet.
        WindowView expected{.status = kOlderStatus,
                            .versionLabel = kOlderVersions,
                            .progress = 5,
                            .notice = line,
                            .noticeIsFailure = true,
                            .dialog = DialogRequest{"Error", message, DialogIcon::Error,
                                                    DialogButtons::OkAndSaveReport}};
        ExpectView(model.View(), expected);
        // The update counts as over from the moment it ends, not from the user's OK.
        EXPECT_FALSE(model.Updating());
        // An empty message would be equal on both sides of the comparison above, so that it says
        // something at all has to be checked separately.
        EXPECT_FALSE(model.View().dialog->text.empty());

        // Once opened, the dialog is no longer requested by the view, so a window that reads the
        // view again does not show it twice. The button still waits.
        model.DialogOpened();
        EXPECT_FALSE(model.View().dialog);
        EXPECT_FALSE(model.View().updateEnabled);
        model.DialogClosed();
        // No new check is needed for this: the state from before the update, an older device with
        // an update offered, still decides.
        EXPECT_TRUE(model.View().updateEnabled);
        EXPECT_EQ(model.View().notice, line) << "the failure's line outlasts the dialog";
        // With the update ended and its dialog closed, a close is granted again, although the
        // failure's line is still showing.
        EXPECT_EQ(model.CloseRequested(), CloseAnswer::Close);
    }
}

}  // namespace
