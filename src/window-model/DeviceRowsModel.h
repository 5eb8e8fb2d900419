#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/DeviceThread.h"
#include "core/UpdateEnd.h"
#include "core/UpdateObserver.h"
#include "discovery/UsbSocket.h"
#include "window-model/DeviceRowsView.h"
#include "window-model/WindowModel.h"

// What the window asks of the device bench after a count of the devices.
enum class BenchWork {
    Unchanged,
    PerPort,  // several devices: one thread per USB port, and the rows
    AsOne,    // one device or none again: the single device's thread
};

// Decides what the window shows while several devices are attached: one row
// per device with its own state, progress and end, "Update all" for every
// device the version rule offers the update to (as the tool's --all does:
// an older version, or waiting in its bootloader), and the refused close
// while any row's update runs. It takes the bench's facts by USB port, the
// user's clicks and close request, and returns the whole rows view. With
// fewer than two devices it shows nothing and the single device's model
// speaks.
class DeviceRowsModel {
  public:
    explicit DeviceRowsModel(const WindowModel& single);

    const DeviceRowsView& View() const { return view_; }
    // Any row from its click until its update's end has been taken in.
    bool Updating() const;

    // The devices counted at a look at the system. Rows come when there are
    // two or more and the single device is not being updated; they go when
    // at most one is left and no row's update runs.
    BenchWork Counted(int devices);
    // A check of the single device's thread: after AsOne, the first one
    // hands the window back to the single device.
    void SingleChecked();

    void Arrived(const std::string& usbPort);
    void Left(const std::string& usbPort);
    void Checked(const std::string& usbPort, const CheckResult& report);
    void Phase(const std::string& usbPort, UpdatePhase phase);
    void Progress(const std::string& usbPort, const UpdateProgress& progress);
    void Ended(const std::string& usbPort, const UpdateOutcome& outcome);

    // The USB ports whose devices the window asks the bench to update.
    std::vector<std::string> UpdateAllClicked();
    UpdateStart UpdateClicked(const std::string& usbPort);
    CloseAnswer CloseRequested();

    // As WindowModel's: no update is offered while a dialog waits or is open.
    void DialogOpened();
    void DialogClosed();

  private:
    enum class Mode { Single, PerPort, Leaving };

    struct Row {
        std::string usbPort{};
        UsbSocket socket{};
        DeviceState state{};
        bool updating = false;
        bool awaitingReturn = false;
        bool gone = false;  // unplugged, kept to show its failure
        bool writing = false;
        // Asked to be unplugged and plugged back in: the power warning
        // stands aside for it.
        bool replugAwaited = false;
        std::string phaseLine{};
        int progress = 0;
        RowEnd end = RowEnd::None;
        std::string endText{};
        std::string endMessage{};
    };

    // What became of each device of the last "Update all", by USB port, kept
    // apart from the rows, which go and come back as devices restart.
    enum class RunResult { Pending, Updated, Failed, UpToDate };

    // "3 updated, 1 failed, 1 already up to date" once every row "Update
    // all" started has ended; empty before.
    std::string RunSummary() const;

    Row* Find(const std::string& usbPort);
    bool Offered(const Row& row) const;
    void StartRow(Row& row);
    void ShowEnd(Row& row, const UpdateOutcome& outcome);
    DeviceRowView RowViewOf(const Row& row) const;
    void Compose();

    const WindowModel& single_;
    Mode mode_ = Mode::Single;
    std::vector<Row> rows_;  // in socket order
    std::map<std::string, RunResult> run_;
    int dialogsOpen_ = 0;
    DeviceRowsView view_;
};
