#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ExchangeTrace.h"
#include "core/UpdateEnd.h"
#include "core/UpdateObserver.h"

// The last update as a window keeps it for a report, in memory only.
struct RecordedUpdate {
    std::chrono::system_clock::time_point startedAt;
    std::vector<UpdatePhase> phases;  // as they began
    std::optional<UpdateOutcome> outcome;
    // Every exchange with the device as --verbose prints it, with the phases
    // and the end among them. Where the record ran full, one line in the
    // middle says how many were left out.
    std::vector<std::string> trace;
};

// Records one update at a time: the exchanges, the phases, the end. The
// device thread writes it; the window's thread copies it for a report.
//
// Bounded whatever the device sends: a device that floods its port gives
// endless lines, of which the first ones (the start of the exchange) and the
// latest ones (the failure) are kept, within kBoundBytes of text and
// bookkeeping together.
class LastUpdateRecord final : private TraceLineSink {
  public:
    static constexpr std::size_t kBoundBytes = 256 * 1024;
    // What a line costs beyond its characters (its string and its place in
    // the list), so that a flood of short lines is bounded too.
    static constexpr std::size_t kLineOverheadBytes = 64;
    // Longer lines are cut: the trace's own are far shorter.
    static constexpr std::size_t kLongestLine = 512;

    LastUpdateRecord();

    // Forgets the last update: the next one starts now.
    void Start();
    // The trace to hand the port's owner while the update runs.
    SerialTrace& Trace() { return trace_; }
    void Phase(UpdatePhase phase);
    void Ended(const UpdateOutcome& outcome);

    // The record as it stands; nullopt before the first update.
    std::optional<RecordedUpdate> Copy() const;

  private:
    void TraceLine(const std::string& line) override;

    mutable std::mutex mutex_;
    bool started_ = false;
    RecordedUpdate record_;  // trace left empty: the lines are kept below
    std::vector<std::string> head_;
    std::size_t headBytes_ = 0;
    std::deque<std::string> tail_;
    std::size_t tailBytes_ = 0;
    std::uint64_t leftOut_ = 0;
    // Outside the lock: only the device thread calls it, and it calls back
    // into TraceLine, which takes the lock.
    ExchangeTrace trace_;
};
