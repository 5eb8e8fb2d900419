#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/DeviceBench.h"
#include "core/DeviceThread.h"
#include "window-model/DeviceRowsModel.h"
#include "window-model/WindowModel.h"

// One thing the device thread reported, as a value a window can carry over
// to its own thread.
using DeviceFact = std::variant<CheckResult, UpdatePhase, UpdateProgress, UpdateOutcome>;

// A window's listener on the device thread: each check, phase, progress step
// and end goes to post as a DeviceFact, still on the device thread; post
// hands it to the window's thread, which gives it to the model there.
class DeviceFactPoster final : public DeviceListener {
  public:
    explicit DeviceFactPoster(std::function<void(DeviceFact)> post) : post_(std::move(post)) {}

    void Checked(const CheckResult& report) override { post_(report); }
    void Phase(UpdatePhase phase, const PhaseFacts&) override { post_(phase); }
    void Progress(const UpdateProgress& progress) override { post_(progress); }
    void Ended(const UpdateOutcome& outcome) override { post_(outcome); }

  private:
    std::function<void(DeviceFact)> post_;
};

// Tells the single device's model what the fact says, and the rows model of
// the single device's checks: after the rows' devices have gone, the first
// one hands the window back to the single device.
void TakeFact(WindowModel& model, DeviceRowsModel& rows, const DeviceFact& fact);

// The user asks a window with rows to close: refused while any row's update
// runs (the rows' dialog says so), else as the single device's model says.
CloseAnswer WindowCloseRequested(DeviceRowsModel& rows, WindowModel& single);

// One thing the device bench reported, as a value a window can carry over
// to its own thread: a count of the devices, a USB port that got or lost
// its own device thread, or what that port's device thread found.
struct BenchCount {
    int devices = 0;
};
struct PortArrival {
    std::string usbPort;
};
struct PortDeparture {
    std::string usbPort;
};
struct PortReport {
    std::string usbPort;
    DeviceFact fact;
};
using BenchFact = std::variant<BenchCount, PortArrival, PortDeparture, PortReport>;

// A window's listener on the bench: each fact goes to post as a BenchFact,
// still on the bench's thread; post hands it to the window's thread, which
// takes it there with TakeBenchFact.
class BenchFactPoster final : public BenchListener {
  public:
    explicit BenchFactPoster(std::function<void(BenchFact)> post) : post_(std::move(post)) {}

    void DevicesCounted(int count) override { post_(BenchCount{count}); }
    void PortArrived(const std::string& usbPort) override { post_(PortArrival{usbPort}); }
    void PortLeft(const std::string& usbPort) override { post_(PortDeparture{usbPort}); }
    void PortChecked(const std::string& usbPort, const CheckResult& report) override {
        post_(PortReport{usbPort, report});
    }
    void PortPhase(const std::string& usbPort, UpdatePhase phase) override {
        post_(PortReport{usbPort, phase});
    }
    void PortProgress(const std::string& usbPort, const UpdateProgress& progress) override {
        post_(PortReport{usbPort, progress});
    }
    void PortEnded(const std::string& usbPort, const UpdateOutcome& outcome) override {
        post_(PortReport{usbPort, outcome});
    }

  private:
    std::function<void(BenchFact)> post_;
};

// Tells the rows model what the fact says; after a count, sets the bench to
// work per port or as one, as the model decides.
void TakeBenchFact(DeviceRowsModel& rows, DeviceBench& bench, const BenchFact& fact);

// The clicks of "Update all" and of "Update selected" on usbPort's row:
// the rows model decides which devices start, the bench writes the carried
// image to each.
void UpdateAllRows(DeviceRowsModel& rows, DeviceBench& bench);
void UpdateRow(DeviceRowsModel& rows, DeviceBench& bench, const std::string& usbPort);

// Opens the view's due dialog, if one is due, through show (modal: it
// returns the button that ended it); the model (the single device's or the
// rows') hears of the opening and the closing, and render draws the view
// after each. nullopt: none was due.
template <typename Model, typename Render, typename Show>
std::optional<DialogAnswer> ShowDueDialog(Model& model, const Render& render, const Show& show) {
    if (!model.View().dialog) return std::nullopt;
    const DialogRequest dialog = *model.View().dialog;
    model.DialogOpened();
    render();
    const DialogAnswer answer = show(dialog);
    model.DialogClosed();
    render();
    return answer;
}
