#pragma once

#include <string>

#include "cli/Report.h"
#include "core/UpdateObserver.h"

// The update procedure's face in the terminal: the notice, the phases and
// the progress go to the report; the tool words the end itself.
class ConsoleUpdateObserver : public UpdateObserver {
  public:
    explicit ConsoleUpdateObserver(Report& report) : report_(report) {}

    void Phase(UpdatePhase phase) override;
    void Progress(const UpdateProgress& progress) override { report_.Progress(progress); }
    void Ended(const UpdateOutcome&) override { report_.ProgressDone(); }
    void StepStarted(UpdateStep step, const std::string& detail) override;
    bool StopRequested() const override;

  private:
    Report& report_;
};
