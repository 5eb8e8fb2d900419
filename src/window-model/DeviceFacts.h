#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "core/DeviceThread.h"
#include "window-model/WindowModel.h"

// One thing the device thread reported, as a value a window can carry over
// to its own thread.
using DeviceFact = std::variant<CheckReport, UpdatePhase, UpdateProgress, UpdateOutcome>;

// A window's listener on the device thread: each check, phase, progress step
// and end goes to post as a DeviceFact, still on the device thread; post
// hands it to the window's thread, which gives it to the model there.
class DeviceFactPoster final : public DeviceListener {
  public:
    explicit DeviceFactPoster(std::function<void(DeviceFact)> post) : post_(std::move(post)) {}

    void Checked(const CheckReport& report) override { post_(report); }
    void Phase(UpdatePhase phase, const PhaseFacts&) override { post_(phase); }
    void Progress(const UpdateProgress& progress) override { post_(progress); }
    void Ended(const UpdateOutcome& outcome) override { post_(outcome); }

  private:
    std::function<void(DeviceFact)> post_;
};

// Tells the model what the fact says.
void TakeFact(WindowModel& model, const DeviceFact& fact);

// Opens the view's due dialog, if one is due, through show (modal: it
// returns the button that ended it); the model hears of the opening and the
// closing, and render draws the view after each. nullopt: none was due.
template <typename Render, typename Show>
std::optional<DialogAnswer> ShowDueDialog(WindowModel& model, const Render& render,
                                          const Show& show) {
    if (!model.View().dialog) return std::nullopt;
    const DialogRequest dialog = *model.View().dialog;
    model.DialogOpened();
    render();
    const DialogAnswer answer = show(dialog);
    model.DialogClosed();
    render();
    return answer;
}
