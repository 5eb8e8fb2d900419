#pragma once

#include <string>

#include "app/UpdateObserver.h"
#include "cli/Report.h"

// The update procedure's face in the terminal: the notice and the progress
// go to the report, the error report is kept as the sentence to print at
// the end. There is no button and no event loop to serve.
class ConsoleUpdateObserver : public UpdateObserver {
  public:
    explicit ConsoleUpdateObserver(Report& report) : report_(report) {}

    void SetUpdateButtonEnabled(bool) override {}
    void ShowUpdating(bool visible) override;
    void ProcessPendingEventsOnce() override {}
    void Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes, std::uint32_t block,
                  std::uint32_t blocks) override;
    void ShowError(const std::string& caption, const std::string& message) override;

    // The last error report's message; empty when there was none.
    const std::string& ErrorMessage() const { return errorMessage_; }

  private:
    Report& report_;
    std::string errorMessage_;
};
