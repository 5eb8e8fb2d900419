#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "cli/DeviceUpdate.h"
#include "cli/Report.h"
#include "core/Fleet.h"

// How one device's job ended.
struct PortJobEnd {
    DeviceEnd end;
    std::string endName;
    std::int64_t durationMs = 0;
};

// One device's update or verify on a thread of its own, as the fleet's worker
// on the device's USB port: busy until the work has returned; after a work
// that did not end well the device may still restart. An unforeseen failure
// of the work ends it under the end table's own name, internal-error, as a
// single update's does.
class PortJob final : public PortWorker {
  public:
    using Work = std::function<DeviceEnd(Report& report)>;
    using Done = std::function<void(const PortJobEnd& ended)>;

    // done is called on the job's thread once the work has returned.
    PortJob(Work work, Report report, Done done);
    // Waits for the work to end (it sees the stop signals on its own).
    ~PortJob() override;
    PortJob(const PortJob&) = delete;
    PortJob& operator=(const PortJob&) = delete;

    WorkState State() const override { return state_.load(); }

  private:
    std::atomic<WorkState> state_{WorkState::Busy};
    std::thread thread_;
};
