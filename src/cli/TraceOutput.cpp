/*
 * Passes each trace line to the log, to standard error, to both or to neither, as the pointers
 * given allow.
 */
#include "cli/TraceOutput.h"

#include "cli/ConsoleOutput.h"
#include "common/OutsideText.h"

TraceOutput::TraceOutput(std::FILE* err, RunLog* log, std::string device, SharedOutput* shared)
    : err_(err),
      log_(log),
      prefix_(device.empty() ? std::string() : PrintableText(device) + ": "),
      shared_(shared) {}

void TraceOutput::TraceLine(const std::string& line) {
    if (log_ != nullptr) log_->Line(prefix_ + line);
    if (err_ == nullptr) return;
    if (shared_ != nullptr) {
        shared_->Line(err_, prefix_ + line);
        return;
    }
    // Without a shared output the line goes out unprefixed.
    WriteText(err_, line + "\n");
}
