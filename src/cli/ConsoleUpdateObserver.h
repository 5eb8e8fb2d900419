#pragma once

#include <string>

#include "cli/Report.h"
#include "core/UpdateObserver.h"

// The update procedure's face in the terminal: the notice and the progress
// go to the report. The error report is the window's; the tool words the
// failed end itself from the outcome. There is no button and no event loop
// to serve.
class ConsoleUpdateObserver : public UpdateObserver {
  public:
    explicit ConsoleUpdateObserver(Report& report) : report_(report) {}

    void SetUpdateButtonEnabled(bool) override {}
    void ShowUpdating(bool visible) override;
    void ProcessPendingEventsOnce() override {}
    void Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes, std::uint32_t block,
                  std::uint32_t blocks) override;
    void PhaseStarted(UpdatePhase phase, const std::string& detail) override;
    void ShowError(const std::string&, const std::string&) override {}
    bool StopRequested() const override;

  private:
    Report& report_;
};
