// The machine kept awake for exactly an update's duration: the update takes
// logind's inhibitor for sleep, idle and the lid switch before its first
// step and lets it go at every end, against a stand-in logind on a private
// system bus; without one the update goes on as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandInLogind.h"
#include "UpdateTestSupport.h"
#include "core/UpdateEnd.h"

namespace {

const std::string kTaken =
    "take sleep:idle:handle-lid-switch|MERVIX Updater|Writing firmware "
    "to a device|block";

class SleepBlockOnSimulator : public UpdateOnSimulator {};

TEST_F(SleepBlockOnSimulator, HeldFromTheStartUntilEveryEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        bool stopWhileWriting;  // as a stop signal asks
        UpdateEnd end;
    };
    const Case cases[] = {
        {"written and verified", {}, false, UpdateEnd::Complete},
        {"restart refused", {"rst-refused"}, false, UpdateEnd::BootloaderNotEntered},
        {"erase refused", {"ack-x=wrong"}, false, UpdateEnd::EraseNotAcknowledged},
        {"block refused", {"ack-ycopy=missing@1"}, false, UpdateEnd::BlockNotAcknowledged},
        {"checksum differs", {"z-reply=wrong"}, false, UpdateEnd::ChecksumMismatch},
        {"stopped on request", {}, true, UpdateEnd::Interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        observer = RecordingObserver();
        StandInLogind logind;
        ASSERT_EQ(logind.Error(), "");
        SimOptions options;
        options.faults = c.faults;
        StartDevice(options);
        std::vector<int> heldAtPhases;
        observer.onPhase = [&](UpdatePhase phase) {
            heldAtPhases.push_back(logind.Held());
            if (c.stopWhileWriting && phase == UpdatePhase::Writing) observer.stopRequested = true;
        };

        const UpdateOutcome outcome = RunUpdate(TestImage(16384));

        EXPECT_EQ(outcome.end, c.end);
        ASSERT_FALSE(heldAtPhases.empty());
        EXPECT_EQ(heldAtPhases, std::vector<int>(heldAtPhases.size(), 1))
            << "one inhibitor from the first phase on";
        EXPECT_EQ(logind.WaitForJournal(2), (std::vector<std::string>{kTaken, "release"}));
    }
}

TEST_F(SleepBlockOnSimulator, WithoutLogindTheUpdateGoesOnAsUsual) {
    StandInLogind elsewhere;  // only to restore the bus address afterwards
    ASSERT_EQ(elsewhere.Error(), "");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mervix-bus", 1);
    StartDevice(SimOptions{});

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::Complete);
    EXPECT_TRUE(elsewhere.Journal().empty());
}

}  // namespace
