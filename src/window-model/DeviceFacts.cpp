#include "window-model/DeviceFacts.h"

namespace {

template <typename... Take>
struct Overloaded : Take... {
    using Take::operator()...;
};

}  // namespace

void TakeFact(WindowModel& model, const DeviceFact& fact) {
    std::visit(Overloaded{
                   [&](const CheckReport& report) { model.Checked(report); },
                   [&](UpdatePhase phase) { model.Phase(phase); },
                   [&](const UpdateProgress& progress) { model.Progress(progress); },
                   [&](const UpdateOutcome& outcome) { model.Ended(outcome); },
               },
               fact);
}
