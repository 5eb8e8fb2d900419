/*
 * Runs one device's work on its own thread, times it, hands the result to done and only then gives
 * up the busy state.
 */
#include "cli/PortJob.h"

#include "core/UpdateEnd.h"
#include "serial/Deadline.h"

// The thread uses state_ at its end, so state_ must stay declared before thread_: it is then
// initialised before the thread starts.
PortJob::PortJob(Work work, Report report, Done done)
    : thread_([this, work = std::move(work), report = std::move(report),
               done = std::move(done)]() mutable {
          PortJobEnd ended;
          const std::int64_t started = NowMilliseconds();
          try {
              ended.end = work(report);
          } catch (...) {
              ended.end.code = ExitCode::Internal;
              report.End(RowOf(UpdateEnd::InternalError).name, ended.end.code,
                         "internal error while updating this device");
          }
          ended.endName = report.EndName();
          ended.durationMs = NowMilliseconds() - started;
          // Called while State still says Busy.
          done(ended);
          const ExitCode code = ended.end.code;
          state_.store(code == ExitCode::Success || code == ExitCode::UpToDate
                           ? WorkState::Idle
                           : WorkState::MayRestart);
      }) {}

PortJob::~PortJob() {
    thread_.join();
}
