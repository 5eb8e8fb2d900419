#include "window-model/WindowModel.h"

#include <string>

#include "common/TextWrap.h"
#include "core/ReplugWait.h"
#include "window-model/UpdateReport.h"
#include "window-model/UpdateTexts.h"

namespace {

// The hint goes into a tooltip, in lines of a readable length.
constexpr std::size_t kHintColumns = 60;

// While the device is asked to be unplugged and plugged back in.
constexpr char kReplugStatus[] = "MERVIX not answering - unplug it, plug it back in";

std::string ReplugHint() {
    return "The device's bootloader is still waiting for the rest of an interrupted transfer "
           "and answers nothing until it is unplugged. Once it is plugged back in, the update "
           "goes on by itself (waiting up to " +
           std::to_string(ReplugWaitMs / 1000) + " s).";
}

}  // namespace

WindowModel::WindowModel(const FirmwareVersion& carried) {
    view_.versionLabel = "Version " + VersionNumbers(carried);
}

void WindowModel::Checked(const CheckResult& report) {
    lastCheck_ = report;
    state_ = report.state;
    ShowStatus();
    // Outside an update the bar rests at its start.
    if (!updating_) view_.progress = 0;
    if (report.returnEnd) {
        ShowReturn(*report.returnEnd);
    } else if (confirmedState_ && state_ != *confirmedState_) {
        confirmedState_.reset();
        view_.successLine.clear();
    }
    OfferButton();
}

UpdateStart WindowModel::UpdateClicked() {
    if (!view_.updateEnabled) return UpdateStart::Ignored;
    updating_ = true;
    awaitingReturn_ = false;
    confirmedState_.reset();
    view_.successLine.clear();
    view_.phaseLine.clear();
    OfferButton();
    return UpdateStart::Start;
}

void WindowModel::Phase(UpdatePhase phase) {
    if (phase == UpdatePhase::WaitingForBootloader) {
        view_.progressVisible = true;
        view_.progress = 0;
    }
    // The status bar says why the update waits for a replug; the warning
    // against powering down, due from the bootloader's wait until the end,
    // stands aside while the user is asked to unplug the device.
    replugAwaited_ = phase == UpdatePhase::WaitingForReplug;
    ShowStatus();
    ShowWarning(view_.progressVisible && !replugAwaited_);
    view_.phaseLine = PhaseText(phase);
}

void WindowModel::Progress(const UpdateProgress& progress) {
    view_.progress = ProgressPercent(progress);
    view_.phaseLine = ProgressLine(progress);
}

void WindowModel::Ended(const UpdateOutcome& outcome) {
    updating_ = false;
    replugAwaited_ = false;
    ShowStatus();
    view_.progressVisible = false;
    ShowWarning(false);
    if (outcome.end == UpdateEnd::Complete) {
        // The device restarts with the new firmware; a check says how it
        // comes back.
        awaitingReturn_ = true;
        view_.phaseLine = PhaseText(UpdatePhase::Restarting);
    } else {
        ShowFailure(outcome);
    }
    OfferButton();
}

CloseAnswer WindowModel::CloseRequested() {
    if (!updating_) return CloseAnswer::Close;
    view_.dialog = DialogRequest{WindowTitle, CloseRefusedText, DialogIcon::Warning};
    return CloseAnswer::Refused;
}

void WindowModel::DialogOpened() {
    view_.dialog.reset();
    ++dialogsOpen_;
    OfferButton();
}

void WindowModel::DialogClosed() {
    if (dialogsOpen_ > 0) --dialogsOpen_;
    OfferButton();
}

void WindowModel::ShowReturn(const UpdateOutcome& outcome) {
    awaitingReturn_ = false;
    view_.phaseLine.clear();
    if (outcome.end == UpdateEnd::Updated) {
        confirmedState_ = state_;
        view_.successLine = "Updated to " + VersionText(outcome.returned);
    } else {
        ShowFailure(outcome);
    }
}

void WindowModel::ShowFailure(const UpdateOutcome& outcome) {
    view_.phaseLine.clear();
    view_.dialog = DialogRequest{UpdateErrorCaption, UpdateEndWindowMessage(outcome, WindowRetry),
                                 DialogIcon::Error, DialogButtons::OkAndSaveReport};
}

void WindowModel::ReportNotSaved(const std::string& shownPath, const std::string& reason) {
    view_.dialog =
        DialogRequest{WindowTitle, ReportNotSavedMessage(shownPath, reason), DialogIcon::Error};
}

void WindowModel::ShowStatus() {
    view_.status = replugAwaited_ ? kReplugStatus : StatusSentence(state_);
    view_.hint = WrapText(replugAwaited_ ? ReplugHint() : state_.accessHint, kHintColumns);
}

void WindowModel::ShowWarning(bool shown) {
    view_.warningVisible = shown;
    view_.warning = shown ? PowerWarning : "";
}

void WindowModel::OfferButton() {
    // Offered to a device whose version the rule finds older, and to one
    // waiting in its bootloader whatever its version; never while an update
    // runs, its device is awaited or a dialog waits for its OK.
    view_.updateEnabled = !updating_ && !awaitingReturn_ && dialogsOpen_ == 0 &&
                          !view_.dialog.has_value() && state_.updateOffered;
}
