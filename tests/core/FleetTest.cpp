// The fleet over generated sysfs trees, with workers of the test's own (the
// fleet's caller supplies them): what it tells of devices plugged one by one
// and many at once, of departures while idle and during work, of a device
// restarting within and beyond the grace, of a device whose USB port cannot
// be told, and of a stop during work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SysfsTree.h"
#include "core/Fleet.h"
#include "discovery/SysfsDeviceRegistry.h"

namespace {

// Bounds a wait that would otherwise hang; a passing run goes on as soon as its looks have come.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr std::chrono::milliseconds kLookInterval{50};

// A worker whose state the test sets; its end goes into the story.
class TestWorker final : public PortWorker {
  public:
    TestWorker(std::string usbPort, WorkState state, std::function<void(std::string)> note)
        : usbPort_(std::move(usbPort)), state_(state), note_(std::move(note)) {}
    // The line is written at the moment the fleet destroys the worker, so its place in the story
    // shows when that happened. Only Busy adds a suffix; a worker in MayRestart ends like an idle
    // one. The note locks the story's mutex, so a worker must not be destroyed while that mutex is
    // held.
    ~TestWorker() override {
        note_("ended " + usbPort_ + (state_.load() == WorkState::Busy ? " busy" : ""));
    }

    WorkState State() const override { return state_.load(); }
    void Set(WorkState state) { state_.store(state); }

  private:
    std::string usbPort_;
    // Atomic because the test's thread sets the state while the fleet reads it.
    std::atomic<WorkState> state_;
    std::function<void(std::string)> note_;
};

std::string ModeName(const FoundDevice& found) {
    return found.mode == DeviceMode::Application ? "application" : "bootloader";
}

// What the fleet told, in order, as lines: "count 2", "arrived 1-1
// application", ... A count is noted only when it differs from the last.
class Story final : public FleetListener {
  public:
    // Ports whose workers are busy from their making.
    std::map<std::string, bool> busyAtStart;
    // A port that settles or changes into its bootloader gets a second
    // worker, busy.
    bool repairInBootloader = false;

    void Looked(const FleetLook& look) override {
        // A device away but kept by the fleet still counts. With one device unplugged during its
        // work, the sum goes from 1 + 0 to 0 + 1, and no new count line appears.
        const int count = static_cast<int>(look.devices.size()) + look.awayKept;
        const std::lock_guard lock(mutex_);
        ++looks_;
        // The last count starts at 0, so looks at an empty bench write nothing and such a story
        // opens with "count 1" at the first plug.
        if (count != count_) lines_.push_back("count " + std::to_string(count));
        count_ = count;
        changed_.notify_all();
    }
    std::unique_ptr<PortWorker> Arrived(const FleetDevice& device) override {
        Note("arrived " + device.usbPort + " " + ModeName(device.found));
        // Note has released the mutex by now, which MakeWorker needs for itself. The lookup adds a
        // false entry for a port not named, hence Idle; the test fills the map before the fleet
        // starts watching.
        return MakeWorker(device.usbPort,
                          busyAtStart[device.usbPort] ? WorkState::Busy : WorkState::Idle);
    }
    std::unique_ptr<PortWorker> Settled(const FleetDevice& device) override {
        Note("settled " + device.usbPort + " " + ModeName(device.found));
        // A null result leaves the present worker in place, which is why most stories have no
        // "ended" line after "settled".
        return Repair(device);
    }
    std::unique_ptr<PortWorker> Changed(const FleetDevice& device) override {
        Note("changed " + device.usbPort + " " + ModeName(device.found));
        return Repair(device);
    }
    void Left(const std::string& usbPort) override {
        {
            // The inner block ends the lock before Note takes the same mutex. Erasing the entry
            // drops a pointer to a worker that has already ended: the stories have "ended 1-1"
            // before "left 1-1".
            const std::lock_guard lock(mutex_);
            workers_.erase(usbPort);
        }
        Note("left " + usbPort);
    }
    void WithoutUsbPort(const FoundDevice& device) override {
        Note("without USB port " + device.port.name);
    }
    // No case expects this line, so a renewal during a case makes its comparison fail.
    void Renewed() override { Note("renewed"); }

    void Set(const std::string& usbPort, WorkState state) {
        const std::lock_guard lock(mutex_);
        // Throws for a port that never had a worker or has left, so a step may set the state only
        // of a port whose worker still lives.
        workers_.at(usbPort)->Set(state);
    }
    // Waits for two more looks: the second began after the call.
    bool LookedTwice() {
        std::unique_lock lock(mutex_);
        // The next look may have read the tree before the caller's change, so one is not enough:
        // with 5 looks counted, the wait goes on until the seventh.
        const int target = looks_ + 2;
        return changed_.wait_for(lock, kDeadline, [&] { return looks_ >= target; });
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    void Note(std::string line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }

  private:
    std::unique_ptr<PortWorker> Repair(const FleetDevice& device) {
        // Both conditions are needed for a second worker. In the repair case the device settles in
        // its bootloader and gets one; when it later settles as an application, this returns null
        // and the second worker stays.
        if (!repairInBootloader || device.found.mode != DeviceMode::Bootloader) return nullptr;
        return MakeWorker(device.usbPort, WorkState::Busy);
    }
    std::unique_ptr<PortWorker> MakeWorker(const std::string& usbPort, WorkState state) {
        auto worker =
            std::make_unique<TestWorker>(usbPort, state, [this](std::string line) { Note(line); });
        const std::lock_guard lock(mutex_);
        // The fleet gets the ownership, the map only a pointer for Set. A second worker for the
        // same port replaces the entry, so a later Done reaches the new worker and not the one
        // about to end.
        workers_[usbPort] = worker.get();
        return worker;
    }

    // Guards the counters, the lines and the worker pointers, which the fleet's calls and the
    // test's thread share. It is not recursive, so no method may call Note while holding it.
    std::mutex mutex_;
    std::condition_variable changed_;
    int looks_ = 0;
    int count_ = 0;
    std::vector<std::string> lines_;
    std::map<std::string, TestWorker*> workers_;
};

// The simulated bench: devices by the socket after "1-", each plugged in
// again under a new device number as a real device enumerates again.
class Bench {
  public:
    void Plug(const std::string& socket, DeviceMode mode) {
        SysfsTree::UsbDevice device = Device(socket, mode);
        tree.AddUsbSerialDevice(device, TtyOf(socket));
        // Keeps the very record that was added, device number included, so that Unplug removes the
        // same device.
        plugged_[socket] = device;
    }
    void Unplug(const std::string& socket) {
        // Throws for a socket with nothing plugged in, so each Unplug step needs a Plug before it
        // or an attached device.
        tree.RemoveUsbDevice(plugged_.at(socket));
        plugged_.erase(socket);
    }
    // The device switches its firmware without leaving: its attributes
    // rewritten, its device number last, as one enumeration.
    void Switch(const std::string& socket, DeviceMode mode) {
        const SysfsTree::UsbDevice device = Device(socket, mode);
        const std::string dir = SysfsTree::UsbDevicePath(device);
        tree.WriteFile(dir + "/idProduct", device.idProduct + "\n");
        tree.WriteFile(dir + "/product", device.product + "\n");
        tree.WriteFile(dir + "/devnum", std::to_string(device.devnum) + "\n");
        // The record follows the switch, so a later Unplug works with the new device number and
        // product.
        plugged_[socket] = device;
    }

    SysfsTree tree;

  private:
    SysfsTree::UsbDevice Device(const std::string& socket, DeviceMode mode) {
        SysfsTree::UsbDevice device;
        device.port = socket;
        // The first device gets number 11, and plugging or switching takes the next one each time.
        // The serial depends on the socket alone, so a device that comes back keeps its serial
        // while its number changes.
        device.devnum = ++enumerations_;
        device.serial = "MX" + socket;
        // An application device keeps the product fields that UsbDevice starts with.
        if (mode == DeviceMode::Bootloader) {
            device.idProduct = "004d";
            device.product = "MERVIX Bootloader";
        }
        return device;
    }
    // One tty per socket; a socket that is not a USB port path ("hub") makes
    // a device whose USB port cannot be told.
    std::string TtyOf(const std::string& socket) {
        const auto at = ttys_.find(socket);
        if (at != ttys_.end()) return at->second;
        // The number is the count of sockets seen so far, taken before this one is added: after
        // "1" has ttyACM0, "hub" gets ttyACM1, the name its story expects. Entries stay after an
        // unplug, so a returning device has its old tty.
        const std::string tty = "ttyACM" + std::to_string(ttys_.size());
        ttys_.emplace(socket, tty);
        return tty;
    }

    int enumerations_ = 10;
    std::map<std::string, SysfsTree::UsbDevice> plugged_;
    std::map<std::string, std::string> ttys_;
};

// Work: the worker becomes busy; Done: its work ends with its device back;
// Fail: its work ends with its device free to restart.
enum class Act {
    Plug,
    PlugBootloader,
    Unplug,
    ToBootloader,
    ToApplication,
    Work,
    Done,
    Fail,
    Wait,
    Stop
};

struct Step {
    Act act;
    // Sockets are given without the "1-" that the story's lines carry. Wait and Stop leave this
    // empty.
    std::vector<std::string> sockets;  // plugged or unplugged together
    int waitMs = 0;
};

struct FleetCase {
    const char* what;
    std::vector<std::string> attached;  // before the fleet's first look
    // Sockets whose first worker is busy from the moment it is made, so no look can find it idle
    // before a Work step.
    std::vector<std::string> busyAtStart;
    bool repairInBootloader;
    std::vector<Step> steps;
    std::vector<std::string> story;
};

// Beyond the grace, with room for a loaded machine's looks.
constexpr int kBeyondGraceMs =
    static_cast<int>(std::chrono::milliseconds(kRestartGrace).count()) + 1500;

// A story is compared whole and in order, and it is read while the fleet still exists. Workers
// alive at that point therefore have no "ended" line unless the case stops the fleet. In the case
// of the device kept during its work, the bench goes through application, nothing, bootloader,
// nothing and application again; as the worker is busy throughout, none of this is told, and the
// single "settled 1-1 application" comes after Done.
const FleetCase kCases[] = {
    {"arrivals one by one, each with its worker",
     {},
     {},
     false,
     {{Act::Plug, {"1"}}, {Act::PlugBootloader, {"2"}}, {Act::Stop, {}}},
     {"count 1", "arrived 1-1 application", "count 2", "arrived 1-2 bootloader", "ended 1-1",
      "ended 1-2"}},
    {"many at once, told in USB port order",
     {"1.10", "1.2", "1.1", "1.3"},
     {},
     false,
     {},
     {"count 4", "arrived 1-1.1 application", "arrived 1-1.2 application",
      "arrived 1-1.3 application", "arrived 1-1.10 application"}},
    {"an idle device that leaves takes its port along at once",
     {"1", "2"},
     {},
     false,
     {{Act::Unplug, {"2"}}},
     {"count 2", "arrived 1-1 application", "arrived 1-2 application", "count 1", "ended 1-2",
      "left 1-2"}},
    {"an idle device changing its mode stays on its port",
     {},
     {},
     false,
     {{Act::Plug, {"1"}}, {Act::ToBootloader, {"1"}}},
     {"count 1", "arrived 1-1 application", "changed 1-1 bootloader"}},
    {"a device away during its work is kept, and its return settles the work",
     {},
     {},
     false,
     {{Act::Plug, {"1"}},
      {Act::Work, {"1"}},
      {Act::Unplug, {"1"}},
      {Act::PlugBootloader, {"1"}},
      {Act::Unplug, {"1"}},
      {Act::Plug, {"1"}},
      {Act::Done, {"1"}}},
     {"count 1", "arrived 1-1 application", "settled 1-1 application"}},
    {"a device unplugged once its work has seen it back leaves at once",
     {"1"},
     {"1"},
     false,
     {{Act::Done, {"1"}}, {Act::Unplug, {"1"}}, {Act::Plug, {"1"}}},
     {"count 1", "arrived 1-1 application", "settled 1-1 application", "count 0", "ended 1-1",
      "left 1-1", "count 1", "arrived 1-1 application"}},
    {"a device that leaves during a failing work and stays away goes after the grace",
     {"1", "2"},
     {"1"},
     false,
     {{Act::Unplug, {"1"}}, {Act::Fail, {"1"}}, {Act::Wait, {}, kBeyondGraceMs}},
     {"count 2", "arrived 1-1 application", "arrived 1-2 application", "count 1", "ended 1-1",
      "left 1-1"}},
    {"a restart within the grace after a failed work is a change, no departure",
     {},
     {"1"},
     false,
     {{Act::Plug, {"1"}}, {Act::Fail, {"1"}}, {Act::Unplug, {"1"}}, {Act::PlugBootloader, {"1"}}},
     {"count 1", "arrived 1-1 application", "settled 1-1 application", "changed 1-1 bootloader"}},
    {"a failed work that leaves its device in its bootloader is followed by the caller's next",
     {},
     {"1"},
     true,
     {{Act::Plug, {"1"}},
      {Act::Unplug, {"1"}},
      {Act::PlugBootloader, {"1"}},
      {Act::Fail, {"1"}},
      {Act::ToApplication, {"1"}},
      {Act::Done, {"1"}}},
     {"count 1", "arrived 1-1 application", "settled 1-1 bootloader", "ended 1-1",
      "settled 1-1 application"}},
    {"a restart beyond the grace is a departure and a new arrival",
     {},
     {"1"},
     false,
     {{Act::Plug, {"1"}},
      {Act::Fail, {"1"}},
      {Act::Unplug, {"1"}},
      {Act::Wait, {}, kBeyondGraceMs},
      {Act::Plug, {"1"}}},
     {"count 1", "arrived 1-1 application", "settled 1-1 application", "count 0", "ended 1-1",
      "left 1-1", "count 1", "arrived 1-1 application"}},
    {"a device without a USB port is counted and told once, never worked",
     {},
     {},
     false,
     {{Act::Plug, {"1"}}, {Act::Plug, {"hub"}}, {Act::Wait, {}, 300}, {Act::Unplug, {"hub"}}},
     {"count 1", "arrived 1-1 application", "count 2", "without USB port /dev/ttyACM1", "count 1"}},
    {"a stop during work ends every worker, busy or not",
     {"1", "2"},
     {"2"},
     false,
     {{Act::Stop, {}}},
     {"count 2", "arrived 1-1 application", "arrived 1-2 application", "ended 1-1",
      "ended 1-2 busy"}},
};

class FleetTable : public testing::TestWithParam<FleetCase> {};

TEST_P(FleetTable, TellsTheStory) {
    const FleetCase& c = GetParam();
    Bench bench;
    for (const std::string& socket : c.attached) bench.Plug(socket, DeviceMode::Application);
    // Declared before the fleet so that it is destroyed after it: workers still alive at the end
    // of the test write their last lines into it.
    Story story;
    for (const std::string& usbPort : c.busyAtStart) story.busyAtStart["1-" + usbPort] = true;
    story.repairInBootloader = c.repairInBootloader;
    Fleet fleet(story, std::make_shared<SysfsDeviceRegistry>(bench.tree.Root()));
    // Looks go on by themselves from here, so the attached devices and the story's settings have
    // to be in place already.
    fleet.Watch(kLookInterval);
    // Lets the devices attached at the start be found before the first step changes anything.
    ASSERT_TRUE(story.LookedTwice());
    for (const Step& step : c.steps) {
        for (const std::string& socket : step.sockets) {
            switch (step.act) {
                case Act::Plug:
                    bench.Plug(socket, DeviceMode::Application);
                    break;
                case Act::PlugBootloader:
                    bench.Plug(socket, DeviceMode::Bootloader);
                    break;
                case Act::Unplug:
                    bench.Unplug(socket);
                    break;
                case Act::ToBootloader:
                    bench.Switch(socket, DeviceMode::Bootloader);
                    break;
                case Act::ToApplication:
                    bench.Switch(socket, DeviceMode::Application);
                    break;
                case Act::Work:
                    story.Set("1-" + socket, WorkState::Busy);
                    break;
                case Act::Done:
                    story.Set("1-" + socket, WorkState::Idle);
                    break;
                case Act::Fail:
                    story.Set("1-" + socket, WorkState::MayRestart);
                    break;
                // Neither acts on a socket; both are carried out once, after the loop over the
                // sockets.
                case Act::Wait:
                case Act::Stop:
                    break;
            }
        }
        // Several looks pass in this time: 300 ms at one look every 50 ms is about six, enough to
        // show that a device without a USB port is told once and not at each look.
        if (step.act == Act::Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.waitMs));
        if (step.act == Act::Stop) {
            fleet.Stop();
            // Leaves the loop over the steps, since a stopped fleet makes no more looks and the
            // wait below would run into its deadline. Stop has ended the workers by the time the
            // story is read.
            break;
        }
        // Each step is seen by a look before the next one begins. Without this, an unplug followed
        // at once by a plug could fall between two looks and the absence would go unnoticed.
        ASSERT_TRUE(story.LookedTwice());
    }
    EXPECT_EQ(story.Lines(), c.story);
}

INSTANTIATE_TEST_SUITE_P(Cases, FleetTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FleetCase>& info) {
                             std::string name;
                             // Test names take letters and digits only, so the rest is dropped:
                             // "many at once, told in USB port order" becomes
                             // "manyatoncetoldinUSBportorder".
                             for (const char* at = info.param.what; *at != '\0'; ++at)
                                 if (std::isalnum(static_cast<unsigned char>(*at)) != 0)
                                     name += *at;
                             // The cases must differ within these first 60 characters, as test
                             // names have to be unique.
                             return name.substr(0, 60);
                         });

// The run over every attached device: one look, a worker for each device
// that has a USB port, every worker ended before it returns.
TEST(FleetOnce, WorksEachPlacedDeviceOnceAndEndsEveryWorker) {
    Bench bench;
    // Plugged out of port order, so that the order of the result comes from the fleet. The ttys go
    // by plugging: ttyACM0 for "1.2", ttyACM1 for "hub", ttyACM2 for "1.1".
    bench.Plug("1.2", DeviceMode::Application);
    bench.Plug("hub", DeviceMode::Application);
    bench.Plug("1.1", DeviceMode::Bootloader);
    Story story;
    Fleet fleet(story, std::make_shared<SysfsDeviceRegistry>(bench.tree.Root()));
    const FleetLook look = fleet.WorkOnce();
    // Ends the test on a wrong count, because the lines below index the devices.
    ASSERT_EQ(look.devices.size(), 3u);
    EXPECT_EQ(look.devices[0].usbPort, "1-1.1");
    EXPECT_EQ(look.devices[1].usbPort, "1-1.2");
    EXPECT_EQ(look.devices[2].usbPort, "");
    EXPECT_EQ(look.devices[2].found.port.name, "/dev/ttyACM1");
    // The device without a port is last in the look but told before the arrivals. Both "ended"
    // lines are there although the fleet still exists, so WorkOnce itself has ended the workers.
    EXPECT_EQ(story.Lines(),
              (std::vector<std::string>{"count 3", "without USB port /dev/ttyACM1",
                                        "arrived 1-1.1 bootloader", "arrived 1-1.2 application",
                                        "ended 1-1.1", "ended 1-1.2"}));
}

TEST(UsbPortOrder, GoesByTheSocketsNumbers) {
    std::vector<std::string> paths = {"", "2-1", "1-1.10", "1-1.2", "1-1", "1-1.2.1"};
    std::sort(paths.begin(), paths.end(), UsbPortBefore);
    // Compared as text, "1-1.10" would come before "1-1.2"; as numbers, 2 goes before 10. A hub's
    // own path precedes those of the sockets behind it, as "1-1.2" does "1-1.2.1", and the empty
    // path goes last.
    EXPECT_EQ(paths, (std::vector<std::string>{"1-1", "1-1.2", "1-1.2.1", "1-1.10", "2-1", ""}));
}

}  // namespace
