#pragma once

#include <string>

#include "cli/Report.h"
#include "core/UpdateObserver.h"

// The update procedure's face in the terminal: the notices, the phases and
// the progress go to the report; the tool words the end itself.
class ConsoleUpdateObserver : public UpdateObserver {
  public:
    // A verify writes nothing, so it gives no warning against powering down.
    enum class Work { Update, Verify };

    explicit ConsoleUpdateObserver(Report& report, Work work = Work::Update)
        : report_(report), work_(work) {}

    void Phase(UpdatePhase phase, const PhaseFacts& facts) override;
    void Progress(const UpdateProgress& progress) override { report_.Progress(progress); }
    void Ended(const UpdateOutcome&) override { report_.ProgressDone(); }
    bool StopRequested() const override;

  private:
    Report& report_;
    Work work_;
};
