// The device thread keeps the window's record of its last update: from the
// restart request to the check that judges the device's return.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "core/DeviceThread.h"

namespace {

// Waits for the update's final end: the procedure's, or the return's after
// a complete transfer.
class EndWatch : public DeviceListener {
  public:
    // Connected is latched, so a later check with another state does not take it back. The lock
    // lives only inside the if block: Finish locks the same mutex, which is not recursive, and
    // would deadlock if called under it.
    void Checked(const CheckResult& report) override {
        if (report.state.kind == StateKind::Connected) {
            const std::lock_guard lock(mutex_);
            connected_ = true;
            ended_.notify_all();
        }
        if (report.returnEnd) Finish();
    }
    void Phase(UpdatePhase, const PhaseFacts&) override {}
    void Progress(const UpdateProgress&) override {}
    void Ended(const UpdateOutcome& outcome) override {
        // A complete transfer is passed over here, since the device has yet to come back; that run
        // ends through Checked with returnEnd set. A run that stops earlier, such as one with
        // EraseNotAcknowledged, finishes here.
        if (outcome.end != UpdateEnd::Complete) Finish();
    }

    // The update starts from a device a check has connected to.
    bool WaitForConnection() {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping too, so a connection made before this call is
        // not missed. False means 30 seconds went by without one.
        return ended_.wait_for(lock, std::chrono::seconds(30), [this] { return connected_; });
    }

    bool WaitForEnd() {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; });
    }

  private:
    void Finish() {
        const std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool connected_ = false;
    bool done_ = false;
};

// Searches for a part of a line, because the trace puts more into its lines than the pieces named
// by the cases.
bool Holds(const std::vector<std::string>& lines, const std::string& piece) {
    return std::any_of(lines.begin(), lines.end(), [&piece](const std::string& line) {
        return line.find(piece) != std::string::npos;
    });
}

struct RecordCase {
    const char* name;
    std::vector<std::string> faults;
    UpdateEnd end;
    std::vector<std::string> traced;  // pieces of lines the trace holds
};

class DeviceThreadRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(DeviceThreadRecord, KeepsTheLastUpdateUntilItsEnd) {
    const RecordCase& c = GetParam();
    SimOptions options;
    options.faults = c.faults;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Set before the thread is made, so that its very first look for a port already goes to the
    // simulated tree.
    setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);
    std::ifstream file(MERVIX_TEST_IMAGE_FILE, std::ios::binary);
    std::optional<FirmwareImage> image(
        FirmwareImage({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}));
    // A file that cannot be opened yields no bytes and no error, so the size is what tells that
    // the image was read.
    ASSERT_GT(image->Size(), 0u);

    // Declared before the thread and therefore destroyed after it: the listener outlives the calls
    // made to it.
    EndWatch watch;
    DeviceThread thread(watch, false, 1);
    EXPECT_FALSE(thread.LastUpdate());
    ASSERT_TRUE(watch.WaitForConnection());
    thread.RequestUpdate(std::move(image));
    ASSERT_TRUE(watch.WaitForEnd());

    const auto record = thread.LastUpdate();
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->outcome);
    EXPECT_EQ(record->outcome->end, c.end);
    ASSERT_FALSE(record->phases.empty());
    EXPECT_EQ(record->phases.front(), UpdatePhase::RestartingIntoBootloader);
    // Each piece is looked for in the whole trace, so the order of the pieces in a case is not
    // checked.
    for (const std::string& piece : c.traced) EXPECT_TRUE(Holds(record->trace, piece)) << piece;
    EXPECT_TRUE(Holds(record->trace, "== end: " + std::string(RowOf(c.end).name)));
    unsetenv("MERVIX_SYSROOT");
}

const RecordCase kRecordCases[] = {
    {"Updated",
     {},
     UpdateEnd::Updated,
     {"-> \"rst boot 3000;\"", "-> \"X00002000#\"", "== restarting", "<- \"SW 3.33, HW 1\\r\""}},
    {"EraseRefused",
     {"ack-x=wrong"},
     UpdateEnd::EraseNotAcknowledged,
     {"-> \"rst boot 3000;\"", "== erasing", "-> \"X00002000#\""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceThreadRecord, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // among the cases and made of letters and digits.
                             return std::string(info.param.name);
                         });

}  // namespace
