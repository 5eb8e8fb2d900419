#pragma once

#include <cstdio>
#include <string>

#include "cli/RunLog.h"
#include "cli/SharedOutput.h"
#include "core/ExchangeTrace.h"

// The exchange trace of one device: on standard error with --verbose, into
// the log with --log. One of several devices prefixes its lines with its
// name and writes them through the shared output.
class TraceOutput final : public TraceLineSink {
  public:
    // err: nullptr without --verbose; log: nullptr without --log.
    TraceOutput(std::FILE* err, RunLog* log, std::string device, SharedOutput* shared);

    SerialTrace& Trace() { return trace_; }
    void TraceLine(const std::string& line) override;

  private:
    std::FILE* err_;
    RunLog* log_;
    std::string prefix_;
    SharedOutput* shared_;
    ExchangeTrace trace_{*this};
};
