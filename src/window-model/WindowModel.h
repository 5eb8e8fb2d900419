#pragma once

#include <optional>
#include <string>

#include "core/DeviceState.h"
#include "core/DeviceThread.h"
#include "core/FirmwareVersion.h"
#include "core/UpdateEnd.h"
#include "core/UpdateObserver.h"
#include "window-model/WindowView.h"

// What the user's click on "Update Firmware" leads to.
enum class UpdateStart {
    Start,    // the window asks the device thread for the update
    Ignored,  // the button is not offered now
    // The device runs the carried version or a newer one (offered by the
    // downgrade switch): the view holds the question, and its answer decides.
    Asked,
};

// What a request to close the window leads to.
enum class CloseAnswer {
    Close,
    Refused,  // the firmware is being written; the view holds the dialog that says so
};

// Decides what a window shows, for both windows alike: it takes what the
// device thread reports (checks, with the device's return after an update;
// the update's phases, progress and end), the user's click and close
// request, and the dialogs the window opens and closes, and returns the
// whole view each time. Every text a window shows is written here.
class WindowModel {
  public:
    explicit WindowModel(const FirmwareVersion& carried = CarriedFirmwareVersion);

    const WindowView& View() const { return view_; }
    const FirmwareVersion& Carried() const { return carried_; }
    // From the click until the update's end has been taken in.
    bool Updating() const { return updating_; }
    // After a written update, until a check has said how the device came back.
    bool AwaitingReturn() const { return awaitingReturn_; }

    void Checked(const CheckResult& report);
    UpdateStart UpdateClicked();
    // The answer to the last dialog the window showed: after the question,
    // OK starts the update.
    UpdateStart Answered(DialogAnswer answer);
    void Phase(UpdatePhase phase);
    void Progress(const UpdateProgress& progress);
    void Ended(const UpdateOutcome& outcome);
    CloseAnswer CloseRequested();

    // The last check taken in, for a report; state Unknown before the first.
    const CheckResult& LastCheck() const { return lastCheck_; }
    // A report the user asked for could not be written: the view holds the
    // dialog that says where and why.
    void ReportNotSaved(const std::string& shownPath, const std::string& reason);

    // The window opens view.dialog modally (it leaves the view) and closes
    // it; the button is not offered meanwhile.
    void DialogOpened();
    void DialogClosed();

  private:
    UpdateStart Start();
    void ShowReturn(const UpdateOutcome& outcome);
    void ShowFailure(const UpdateOutcome& outcome);
    // The status, the hint, the versions, the notice and the picture, as
    // the device and the update stand.
    void ShowDevice();
    void ShowWarning(bool shown);
    void OfferButton();

    FirmwareVersion carried_;
    WindowView view_;
    CheckResult lastCheck_;
    DeviceState state_;  // as the last check found it
    bool updating_ = false;
    // From the request to unplug and plug back in the device until the
    // update goes on or ends.
    bool replugAwaited_ = false;
    // After a verified update, until a check says how the device came back.
    bool awaitingReturn_ = false;
    // The state in which the device came back updated: the success line
    // stays while the checks find it so.
    std::optional<DeviceState> confirmedState_;
    int dialogsOpen_ = 0;
    // The device being updated, as the status names it: "MERVIX-3G on
    // /dev/ttyACM0".
    std::string target_;
    // The last update's failure, for the notice, until the next update or
    // a replug; empty: none.
    std::string failure_;
    bool failureSawAbsence_ = false;  // a check found no device since
    bool questionAsked_ = false;      // until the question's answer is in
};
