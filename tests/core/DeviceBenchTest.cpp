// The device bench against the simulated devices: a thread per USB port,
// updates side by side with their own ends, a device that arrives during
// them, and the single device's thread held meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimDevice.h"
#include "core/DeviceBench.h"

namespace {

// Limit for each single wait, not for the whole test. A wait ends as soon as its condition holds,
// so the length costs time only when something fails.
constexpr auto kDeadline = std::chrono::seconds(60);

// What each port went through, as the bench told it.
struct PortStory {
    DeviceState state;
    std::vector<UpdatePhase> phases;
    int progressReports = 0;
    std::vector<UpdateEnd> ends;  // the procedure's, then the return's
};

// Turns the bench's calls into facts the test can wait for. Every callback changes the fields
// through Note, under the mutex, and wakes the waiting test; a story in ports comes into being the
// first time its port is mentioned.
class BenchFacts : public BenchListener {
  public:
    void DevicesCounted(int count) override {
        Note([&] { counted = count; });
    }
    void PortArrived(const std::string& usbPort) override {
        Note([&] { arrived.insert(usbPort); });
    }
    // A port that left is taken out of arrived but stays in left, so arrived holds the ports
    // present now and left every port that has ever gone.
    void PortLeft(const std::string& usbPort) override {
        Note([&] {
            left.insert(usbPort);
            arrived.erase(usbPort);
        });
    }
    void PortChecked(const std::string& usbPort, const CheckResult& report) override {
        Note([&] {
            ports[usbPort].state = report.state;
            // An update gives two ends by two ways: PortEnded adds the procedure's own, and the
            // check that sees the device return adds the second. Their order in the list is the
            // order in which they were reported.
            if (report.returnEnd) ports[usbPort].ends.push_back(report.returnEnd->end);
        });
    }
    void PortPhase(const std::string& usbPort, UpdatePhase phase) override {
        Note([&] { ports[usbPort].phases.push_back(phase); });
    }
    void PortProgress(const std::string& usbPort, const UpdateProgress&) override {
        Note([&] { ++ports[usbPort].progressReports; });
    }
    void PortEnded(const std::string& usbPort, const UpdateOutcome& outcome) override {
        Note([&] { ports[usbPort].ends.push_back(outcome.end); });
    }

    // The condition runs with the mutex held, so it may read the fields directly but must not lock
    // the mutex or call Note, which would lock it a second time. The result is false if the
    // condition still fails at the deadline.
    bool WaitFor(const std::function<bool()>& reached) {
        std::unique_lock lock(mutex);
        return changed_.wait_for(lock, kDeadline, reached);
    }

    std::mutex mutex;
    int counted = -1;
    std::set<std::string> arrived;
    std::set<std::string> left;
    std::map<std::string, PortStory> ports;

  private:
    void Note(const std::function<void()>& change) {
        const std::lock_guard lock(mutex);
        change();
        changed_.notify_all();
    }

    std::condition_variable changed_;
};

// Counts the single device thread's checks.
class SingleFacts : public DeviceListener {
  public:
    void Checked(const CheckResult&) override {
        const std::lock_guard lock(mutex);
        ++checks;
    }
    void Phase(UpdatePhase, const PhaseFacts&) override {}
    void Progress(const UpdateProgress&) override {}
    void Ended(const UpdateOutcome&) override {}

    // Takes this object's own lock, so it can be called from a condition in BenchFacts::WaitFor,
    // which holds a different one.
    int Checks() {
        const std::lock_guard lock(mutex);
        return checks;
    }

    std::mutex mutex;
    int checks = 0;
};

bool Connected(const PortStory& story, const char* version) {
    return story.state.kind == StateKind::Connected &&
           VersionNumbers(story.state.version) == version;
}

TEST(DeviceBench, UpdatesEachPortOnItsOwnWhileAnotherArrives) {
    SimOptions options;
    options.devices = 3;
    // Long enough that a device plugged in meanwhile arrives during the updates.
    options.timingScale = 1.0;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Device 1 sits on port 1-1.2. Its wrong acknowledgement makes that one update fail while its
    // neighbours on 1-1.1 and 1-1.3 go through.
    ASSERT_TRUE(sim.SetFault(1, "ack-x=wrong"));
    // Set before the device threads are created, so that they look for devices in the simulated
    // tree from their first check.
    setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);

    SingleFacts singleFacts;
    // Locals are destroyed in reverse order: the bench goes first, then the single thread, each
    // before the listener it reports to.
    DeviceThread single(singleFacts, false, 1);
    BenchFacts facts;
    DeviceBench bench(facts, single, false);
    ASSERT_TRUE(facts.WaitFor([&] { return facts.counted == 3; }));
    ASSERT_TRUE(facts.WaitFor([&] { return singleFacts.Checks() > 0; }));
    EXPECT_TRUE(facts.arrived.empty());

    bench.WorkPerPort();
    const std::vector<std::string> first = {"1-1.1", "1-1.2", "1-1.3"};
    ASSERT_TRUE(facts.WaitFor([&] {
        for (const std::string& port : first)
            if (!Connected(facts.ports[port], "3.30")) return false;
        return true;
    }));
    // Taken once the ports have their own threads. The count must be the same after the updates,
    // which shows that the single thread was held all that time.
    const int singleChecks = singleFacts.Checks();

    for (const std::string& port : first) bench.RequestUpdate(port, FirmwareImage::LoadEmbedded());
    // Waits until each update has reported a phase, so that the device added next really arrives
    // in the middle of them.
    ASSERT_TRUE(facts.WaitFor([&] {
        for (const std::string& port : first)
            if (facts.ports[port].phases.empty()) return false;
        return true;
    }));
    const int added = sim.AddDevice();
    ASSERT_EQ(added, 3);
    ASSERT_TRUE(facts.WaitFor([&] { return Connected(facts.ports["1-1.4"], "3.30"); }));
    {
        // The newcomer is in while the others still run.
        const std::lock_guard lock(facts.mutex);
        EXPECT_TRUE(facts.ports["1-1.1"].ends.empty());
        EXPECT_TRUE(facts.ports["1-1.3"].ends.empty());
    }

    // A successful update has two ends, complete and then updated after the return. The failed one
    // has just the procedure's end, so waiting for two there would run into the deadline.
    ASSERT_TRUE(facts.WaitFor([&] {
        return facts.ports["1-1.1"].ends.size() == 2 && facts.ports["1-1.3"].ends.size() == 2 &&
               facts.ports["1-1.2"].ends.size() == 1;
    }));
    {
        const std::lock_guard lock(facts.mutex);
        for (const char* port : {"1-1.1", "1-1.3"}) {
            EXPECT_EQ(facts.ports[port].ends,
                      (std::vector<UpdateEnd>{UpdateEnd::Complete, UpdateEnd::Updated}))
                << port;
            EXPECT_GT(facts.ports[port].progressReports, 0) << port;
        }
        EXPECT_EQ(facts.ports["1-1.2"].ends,
                  std::vector<UpdateEnd>{UpdateEnd::EraseNotAcknowledged});
        // Updates are requested port by port, so the newcomer must not be drawn into those of its
        // neighbours.
        EXPECT_TRUE(facts.ports["1-1.4"].phases.empty());
    }
    // The failed device comes back in its bootloader on the same port's thread.
    ASSERT_TRUE(
        facts.WaitFor([&] { return facts.ports["1-1.2"].state.kind == StateKind::Bootloader; }));
    {
        // Every port kept its thread through its device's restarts.
        const std::lock_guard lock(facts.mutex);
        EXPECT_TRUE(facts.left.empty());
    }
    EXPECT_EQ(sim.Version(0), "3.33");
    EXPECT_EQ(sim.Version(2), "3.33");
    EXPECT_EQ(sim.Version(3), "3.30");
    // The newcomer still has its old version, and no command it received contains "rst", so it was
    // not restarted either.
    for (const std::string& command : sim.ReceivedCommands(3))
        EXPECT_EQ(command.find("rst"), std::string::npos) << command;
    EXPECT_EQ(singleFacts.Checks(), singleChecks);

    // An idle port whose device leaves loses its thread.
    ASSERT_TRUE(sim.Unplug(3));
    ASSERT_TRUE(facts.WaitFor([&] { return facts.left.contains("1-1.4"); }));

    bench.WorkAsOne();
    // Back in single mode every port is reported as left, including the three whose devices are
    // still plugged in; 1-1.4 is in the set from its unplugging. After that the single thread has
    // to check again.
    ASSERT_TRUE(facts.WaitFor([&] { return facts.arrived.empty(); }));
    EXPECT_EQ(facts.left, (std::set<std::string>{"1-1.1", "1-1.2", "1-1.3", "1-1.4"}));
    ASSERT_TRUE(facts.WaitFor([&] { return singleFacts.Checks() > singleChecks; }));
    unsetenv("MERVIX_SYSROOT");
}

}  // namespace
