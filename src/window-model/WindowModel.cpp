#include "window-model/WindowModel.h"

#include <string>

#include "common/OutsideText.h"
#include "common/TextWrap.h"
#include "core/ReplugWait.h"
#include "window-model/UpdateReport.h"
#include "window-model/UpdateTexts.h"

namespace {

// The hint goes into a tooltip, in lines of a readable length.
constexpr std::size_t kHintColumns = 60;

// While the device is asked to be unplugged and plugged back in.
constexpr char kReplugStatus[] = "MERVIX not answering - unplug it, plug it back in";

// With no device attached.
constexpr char kConnectAdvice[] =
    "Connect the MERVIX to a USB port of this computer with a USB data cable; a cable that only "
    "charges carries no data.";

// Added to a failure's message that does not say what to do.
const std::string kFailureRemedy =
    std::string(" Unplug the device, plug it in again and ") + WindowRetry + ".";

// Before an older or equal version is written.
std::string DowngradeQuestion(const FirmwareVersion& installed, const FirmwareVersion& carried) {
    return "The device runs " + VersionText(installed) + ", and this updater carries " +
           VersionText(carried) + (installed == carried ? ", the same version" : ", an older one") +
           ". Write " + VersionText(carried) +
           " to the device all the same? OK writes it; Cancel leaves the device as it is.";
}

std::string ReplugHint() {
    return "The device's bootloader is still waiting for the rest of an interrupted transfer "
           "and answers nothing until it is unplugged. Once it is plugged back in, the update "
           "goes on by itself (waiting up to " +
           std::to_string(ReplugWaitMs / 1000) + " s).";
}

}  // namespace

WindowModel::WindowModel(const FirmwareVersion& carried) : carried_(carried) {
    ShowDevice();
}

void WindowModel::Checked(const CheckResult& report) {
    lastCheck_ = report;
    state_ = report.state;
    // A replug ends the failure's line: the device away, then back with
    // its firmware running.
    if (state_.kind == StateKind::NotDetected) {
        failureSawAbsence_ = true;
    } else if (failureSawAbsence_ && state_.kind == StateKind::Connected) {
        failure_.clear();
        failureSawAbsence_ = false;
    }
    ShowDevice();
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
    if (state_.kind == StateKind::Connected && state_.version >= carried_) {
        questionAsked_ = true;
        view_.dialog = DialogRequest{WindowTitle, DowngradeQuestion(state_.version, carried_),
                                     DialogIcon::Warning, DialogButtons::OkAndCancel};
        OfferButton();
        return UpdateStart::Asked;
    }
    return Start();
}

UpdateStart WindowModel::Answered(DialogAnswer answer) {
    if (!questionAsked_) return UpdateStart::Ignored;
    questionAsked_ = false;
    // The device may have changed while the question waited.
    if (answer != DialogAnswer::Ok || updating_ || awaitingReturn_ || !state_.updateOffered)
        return UpdateStart::Ignored;
    return Start();
}

UpdateStart WindowModel::Start() {
    updating_ = true;
    awaitingReturn_ = false;
    target_ = (state_.kind == StateKind::Connected ? ModelName(state_.hardwareType) : "MERVIX") +
              " on " + PrintableText(state_.port);
    failure_.clear();
    failureSawAbsence_ = false;
    confirmedState_.reset();
    view_.successLine.clear();
    view_.phaseLine.clear();
    view_.shareLine.clear();
    ShowDevice();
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
    ShowDevice();
    ShowWarning(view_.progressVisible && !replugAwaited_);
    view_.phaseLine = PhaseText(phase);
    view_.shareLine.clear();
}

void WindowModel::Progress(const UpdateProgress& progress) {
    view_.progress = ProgressPercent(progress);
    view_.phaseLine = ProgressLine(progress);
    view_.shareLine = ShareLine(progress);
}

void WindowModel::Ended(const UpdateOutcome& outcome) {
    updating_ = false;
    replugAwaited_ = false;
    view_.progressVisible = false;
    view_.shareLine.clear();
    ShowWarning(false);
    if (outcome.end == UpdateEnd::Complete) {
        // The device restarts with the new firmware; a check says how it
        // comes back.
        awaitingReturn_ = true;
        view_.phaseLine = PhaseText(UpdatePhase::Restarting);
    } else {
        ShowFailure(outcome);
    }
    ShowDevice();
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
    ShowDevice();
}

void WindowModel::ShowFailure(const UpdateOutcome& outcome) {
    view_.phaseLine.clear();
    const std::string message = UpdateEndWindowMessage(outcome, WindowRetry);
    view_.dialog = DialogRequest{UpdateErrorCaption, message, DialogIcon::Error,
                                 DialogButtons::OkAndSaveReport};
    // The line stays once the dialog is closed.
    failure_ = "Update failed. " + message + (RowOf(outcome.end).namesRemedy ? "" : kFailureRemedy);
    // The device away at the end (or already before) is no replug yet.
    failureSawAbsence_ = false;
}

void WindowModel::ReportNotSaved(const std::string& shownPath, const std::string& reason) {
    view_.dialog =
        DialogRequest{WindowTitle, ReportNotSavedMessage(shownPath, reason), DialogIcon::Error};
}

void WindowModel::ShowDevice() {
    const bool idle = !updating_ && !awaitingReturn_;
    if (replugAwaited_) {
        view_.status = kReplugStatus;
    } else if (updating_) {
        view_.status = "Updating " + target_ + " to " + VersionText(carried_);
    } else if (awaitingReturn_) {
        view_.status = "Restarting " + target_ + "…";
    } else {
        view_.status = StatusSentence(state_);
    }
    view_.hint = WrapText(replugAwaited_ ? ReplugHint() : state_.accessHint, kHintColumns);
    view_.versionLabel =
        (state_.kind == StateKind::Connected ? "Installed " + VersionText(state_.version) + " · "
                                             : std::string()) +
        "This updater carries " + VersionText(carried_);
    view_.noticeIsFailure = !failure_.empty();
    if (!failure_.empty()) {
        view_.notice = failure_;
    } else if (replugAwaited_) {
        view_.notice = ReplugHint();
    } else if (idle && !state_.accessHint.empty()) {
        view_.notice = state_.accessHint;
    } else if (idle && state_.kind == StateKind::NotDetected) {
        view_.notice = kConnectAdvice;
    } else {
        view_.notice.clear();
    }
    view_.pictureDimmed = idle && state_.kind == StateKind::NotDetected;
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
