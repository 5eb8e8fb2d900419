/*
 * Keeps a bounded copy of the last update's trace, together with its phases and outcome. The
 * record is the sink of its own trace: Start, Phase and Ended change the data under the lock, then
 * release it before they call the trace, whose lines come back through TraceLine and take the lock
 * again. Copy hands out a snapshot under the same lock.
 */
#include "core/LastUpdateRecord.h"

namespace {

// The first lines of an update (the restart request, the bootloader's
// greeting) are kept within this share of the bound; the rest holds the
// latest lines.
constexpr std::size_t kHeadBytes = LastUpdateRecord::kBoundBytes / 4;
constexpr std::size_t kTailBytes = LastUpdateRecord::kBoundBytes - kHeadBytes;

std::size_t Cost(const std::string& line) {
    return line.size() + LastUpdateRecord::kLineOverheadBytes;
}

}  // namespace

LastUpdateRecord::LastUpdateRecord() : trace_(*this) {}

void LastUpdateRecord::Start() {
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
        record_ = RecordedUpdate{};
        record_.startedAt = std::chrono::system_clock::now();
        head_.clear();
        headBytes_ = 0;
        tail_.clear();
        tailBytes_ = 0;
        leftOut_ = 0;
    }
    trace_.Restart();
}

void LastUpdateRecord::Phase(UpdatePhase phase) {
    {
        const std::lock_guard lock(mutex_);
        record_.phases.push_back(phase);
    }
    trace_.Note("== " + std::string(PhaseName(phase)));
}

void LastUpdateRecord::Ended(const UpdateOutcome& outcome) {
    {
        const std::lock_guard lock(mutex_);
        record_.outcome = outcome;
    }
    trace_.Note("== end: " + std::string(RowOf(outcome.end).name));
}

void LastUpdateRecord::TraceLine(const std::string& line) {
    std::string kept = line.size() > kLongestLine ? line.substr(0, kLongestLine) + "…" : line;
    const std::lock_guard lock(mutex_);
    // Once a line has gone to the tail, no later one may enter the head, even if it is short
    // enough to fit, or the lines would lose their order.
    if (headBytes_ + Cost(kept) <= kHeadBytes && tail_.empty()) {
        headBytes_ += Cost(kept);
        head_.push_back(std::move(kept));
        return;
    }
    tailBytes_ += Cost(kept);
    tail_.push_back(std::move(kept));
    // The oldest lines of the tail go first, and each is counted for the marker in Copy.
    while (tailBytes_ > kTailBytes) {
        tailBytes_ -= Cost(tail_.front());
        tail_.pop_front();
        ++leftOut_;
    }
}

std::optional<RecordedUpdate> LastUpdateRecord::Copy() const {
    const std::lock_guard lock(mutex_);
    if (!started_) return std::nullopt;
    RecordedUpdate copy = record_;
    copy.trace.reserve(head_.size() + tail_.size() + 1);
    copy.trace = head_;
    // The marker stands where the gap is, between the first lines and the latest.
    if (leftOut_ > 0) copy.trace.push_back("… " + std::to_string(leftOut_) + " lines left out …");
    copy.trace.insert(copy.trace.end(), tail_.begin(), tail_.end());
    return copy;
}
