// "watch --update" end to end against the simulated bench: devices plugged
// one after another and several at once, each written once per plug and
// recorded once; a device plugged back up to date; a cable pulled in the
// middle of one update; a stop signal during several updates.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CliScenario.h"
#include "JsonObject.h"
#include "SimDevice.h"
#include "ToolProcess.h"
#include "bootloader/BootloaderCommands.h"
#include "bootloader/FirmwareImage.h"
#include "common/OutsideText.h"

namespace {

using namespace std::chrono_literals;

std::string CarriedChecksumText() {
    std::ifstream file(MERVIX_IMAGE_FILE, std::ios::binary);
    const FirmwareImage image(
        {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(image.Checksum()));
    return text;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A record file in a directory of its own, removed with it.
class RecordFile {
  public:
    explicit RecordFile(const std::string& name) {
        char pattern[] = "/tmp/mervix-watch-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) directory_ = pattern;
        path_ = directory_ + "/" + name;
    }
    ~RecordFile() {
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Lines() const { return FileLines(path_); }
    std::vector<JsonObject> Entries() const {
        std::vector<JsonObject> entries;
        for (const std::string& line : Lines()) {
            const auto entry = ParseJsonObjectLine(line);
            EXPECT_TRUE(entry.has_value()) << line;
            if (entry) entries.push_back(*entry);
        }
        return entries;
    }
    // Polls until the file holds at least count lines; false after the time limit.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds limit = 60s) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Lines().size() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

  private:
    std::string directory_;
    std::string path_;
};

std::size_t Count(const std::vector<std::string>& commands, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        commands.begin(), commands.end(),
        [&start](const std::string& command) { return command.rfind(start, 0) == 0; }));
}

// Runs "watch" with the arguments while the scenario plays on another thread,
// then stops the tool with the signal (also when the scenario fails).
ToolRun WatchDuring(const SimDevice& sim, const std::vector<std::string>& arguments,
                    const std::function<void()>& scenario, int signalNumber = SIGINT) {
    std::atomic<pid_t> tool{0};
    std::thread bench([&] {
        while (tool.load() == 0) std::this_thread::sleep_for(10ms);
        scenario();
        ::kill(tool.load(), signalNumber);
    });
    std::vector<std::string> command = {"watch"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ToolRun run =
        RunTool(command, sim.Root(), 180000, 0, [&tool](pid_t pid, const ToolRun&) { tool = pid; });
    bench.join();
    return run;
}

SimOptions Bench(int devices) {
    SimOptions options = OptionsFor(Devices(devices));
    return options;
}

// Without --update the watch only tells: arrivals (those attached at its
// start too), mode changes and departures, each by its USB port.
TEST(CliWatch, TellsEachArrivalChangeAndDepartureWithoutWriting) {
    SimDevice sim(Bench(2));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.Unplug(1));
    const std::size_t before = sim.ReceivedCommands(0).size();

    const ToolRun run = WatchDuring(
        sim, {"--json"},
        [&] {
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(sim.Plug(1));
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(sim.PressResetTwice(0));
            ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 0));
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(sim.Unplug(1));
            std::this_thread::sleep_for(700ms);
        },
        SIGTERM);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::map<std::string, std::vector<std::string>> told;
    for (const std::string& line : Lines(run.out)) {
        const JsonObject event = ParseJsonObjectLine(line).value_or(JsonObject{});
        const std::string name = TextOf(event, "event");
        if (name == "arrived" || name == "changed" || name == "left")
            told[TextOf(event, "usb_port")].push_back(name + " " + TextOf(event, "mode"));
    }
    // The double reset takes device 0 away and back in its bootloader: told
    // as a departure and an arrival, or as a change where the two come
    // between two looks.
    const std::vector<std::string>& first = told[sim.UsbPath(0)];
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.front(), "arrived application");
    EXPECT_TRUE(first.back() == "arrived bootloader" || first.back() == "changed bootloader")
        << first.back();
    EXPECT_EQ(told[sim.UsbPath(1)], (std::vector<std::string>{"arrived application", "left "}));
    const JsonObject end = ParseJsonObjectLine(Lines(run.out).back()).value_or(JsonObject{});
    EXPECT_EQ(TextOf(end, "end"), "watch-ended");
    EXPECT_EQ(sim.ReceivedCommands(0).size(), before);
}

// A record that cannot be opened ends the watch before it starts (73, as a
// log that cannot be written), and its
// name is shown as a name, not as the terminal commands it may hold.
TEST(CliWatch, ARecordThatCannotBeOpenedEndsTheWatchBeforeAnyDeviceIsTouched) {
    SimDevice sim(Bench(1));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string path = "/nonexistent-mervix\x1b[2J\nforged line/record.csv";
    const ToolRun run = RunTool({"watch", "--update", "--record", path}, sim.Root(), 30000);
    // The same code as a log that cannot be written: a file the run writes.
    EXPECT_EQ(run.exitCode, 73);
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("The record file " + PrintableText(path) + " cannot be opened"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
    EXPECT_TRUE(sim.ReceivedCommands(0).empty());
}

TEST(CliWatch, DevicesPluggedOneAfterAnotherAndEightAtOnceAreEachWrittenAndRecordedOnce) {
    constexpr int kDevices = 10;
    SimDevice sim(Bench(kDevices));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    for (int d = 0; d < kDevices; ++d) ASSERT_TRUE(sim.Unplug(d));
    const RecordFile record("bench.jsonl");

    const ToolRun run = WatchDuring(sim, {"--update", "--record", record.Path()}, [&] {
        ASSERT_TRUE(sim.Plug(0));
        ASSERT_TRUE(record.WaitForLines(1));
        ASSERT_TRUE(sim.Plug(1));
        ASSERT_TRUE(record.WaitForLines(2));
        for (int d = 2; d < kDevices; ++d) ASSERT_TRUE(sim.Plug(d));
        ASSERT_TRUE(record.WaitForLines(kDevices));
        // Left on the bench: a few looks later still nothing more is written.
        std::this_thread::sleep_for(1500ms);
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Updated 10, repaired 0, up to date 0, failed 0."), std::string::npos)
        << run.out;

    const std::vector<JsonObject> entries = record.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kDevices));
    std::map<std::string, JsonObject> byPort;
    for (const JsonObject& entry : entries) byPort[TextOf(entry, "usb_port")] = entry;
    ASSERT_EQ(byPort.size(), static_cast<std::size_t>(kDevices));
    const std::string checksum = CarriedChecksumText();
    for (int d = 0; d < kDevices; ++d) {
        const JsonObject& entry = byPort[sim.UsbPath(d)];
        EXPECT_EQ(TextOf(entry, "end"), "updated") << d;
        EXPECT_EQ(NumberOf(entry, "exit_code"), 0) << d;
        EXPECT_EQ(TextOf(entry, "serial_number"), "MX" + std::to_string(100000 + d));
        EXPECT_EQ(TextOf(entry, "model"), "MERVIX-3G");
        EXPECT_EQ(NumberOf(entry, "hardware"), 1);
        EXPECT_EQ(TextOf(entry, "version_before"), "3.30");
        EXPECT_EQ(TextOf(entry, "version_after"), "3.33");
        EXPECT_EQ(TextOf(entry, "image_version"), "3.33");
        EXPECT_EQ(TextOf(entry, "image_crc16"), checksum);
        EXPECT_GT(NumberOf(entry, "duration_ms"), 0);
        EXPECT_EQ(TextOf(entry, "time").size(), std::string("2026-12-17T20:31:07Z").size());
        EXPECT_EQ(sim.Version(d), "3.33");
        const std::vector<std::string> commands = sim.ReceivedCommands(d);
        EXPECT_EQ(Count(commands, "rst boot"), 1u) << d;
        EXPECT_EQ(Count(commands, EraseCommand), 1u) << d;
    }
}

constexpr char kCsvHeader[] =
    "time,usb_port,serial_number,model,hardware,version_before,version_after,image_version,"
    "image_crc16,end,exit_code,duration_ms";

// One CSV record line: its time in UTC to the second, the fields between as
// expected, and a duration in whole milliseconds of at least the given one (a
// device found up to date may be judged within a millisecond).
void ExpectCsvRecord(const std::string& line, const std::string& between,
                     long long leastDurationMs) {
    const std::size_t first = line.find(',');
    const std::size_t last = line.rfind(',');
    ASSERT_NE(first, std::string::npos) << line;
    ASSERT_LT(first, last) << line;
    const std::string time = line.substr(0, first);
    EXPECT_EQ(time.size(), std::string("2026-12-17T20:31:07Z").size()) << line;
    EXPECT_EQ(time.find_first_not_of("0123456789-:TZ"), std::string::npos) << line;
    EXPECT_TRUE(time.ends_with('Z')) << line;
    EXPECT_EQ(line.substr(first + 1, last - first - 1), between) << line;
    const std::string duration = line.substr(last + 1);
    ASSERT_FALSE(duration.empty()) << line;
    EXPECT_EQ(duration.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_GE(std::stoll(duration), leastDurationMs) << line;
}

// A new CSV file starts with the header; one with content is appended to,
// not truncated, and gets no header.
TEST(CliWatch, DevicePluggedBackUpToDateIsRecordedAsSuchInCsv) {
    struct Case {
        const char* name;
        const char* earlier;  // the file's content before the watch; null: no file
        const char* first;    // the record's first line
    };
    const Case cases[] = {
        {"a new file", nullptr, kCsvHeader},
        {"a file with content", "kept from an earlier run\n", "kept from an earlier run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice sim(Bench(1));
        ASSERT_TRUE(sim.Start()) << sim.Error();
        const RecordFile record("bench.csv");
        if (c.earlier != nullptr) std::ofstream(record.Path()) << c.earlier;

        const ToolRun run = WatchDuring(sim, {"--update", "--record", record.Path()}, [&] {
            ASSERT_TRUE(record.WaitForLines(2));
            ASSERT_TRUE(sim.Unplug(0));
            std::this_thread::sleep_for(600ms);
            ASSERT_TRUE(sim.Plug(0));
            ASSERT_TRUE(record.WaitForLines(3));
        });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Updated 1, repaired 0, up to date 1, failed 0."), std::string::npos)
            << run.out;
        const std::vector<std::string> lines = record.Lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], c.first);
        const std::string port = sim.UsbPath(0);
        ExpectCsvRecord(
            lines[1],
            port + ",MX100000,MERVIX-3G,1,3.30,3.33,3.33," + CarriedChecksumText() + ",updated,0",
            1);
        ExpectCsvRecord(lines[2],
                        port + ",MX100000,MERVIX-3G,1,3.33,3.33,3.33," + CarriedChecksumText() +
                            ",up-to-date,5",
                        0);
        EXPECT_EQ(Count(sim.ReceivedCommands(0), "rst boot"), 1u);
    }
}

TEST(CliWatch, CablePulledDuringOneUpdateWhileTheOthersFinishAndThatDeviceRepairedOnReturn) {
    SimOptions options = Bench(3);
    options.faults = {"cut=unplug@5"};
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const RecordFile record("bench.jsonl");

    const ToolRun run = WatchDuring(sim, {"--json", "--update", "--record", record.Path()}, [&] {
        ASSERT_TRUE(record.WaitForLines(3));
        ASSERT_TRUE(sim.WaitState(SimState::Absent, 0));
        ASSERT_TRUE(sim.Plug(0));
        ASSERT_TRUE(record.WaitForLines(4));
    });
    const std::vector<JsonObject> entries = record.Entries();
    ASSERT_EQ(entries.size(), 4u);
    std::map<std::string, std::vector<std::string>> ends;
    for (const JsonObject& entry : entries)
        ends[TextOf(entry, "usb_port")].push_back(TextOf(entry, "end"));
    EXPECT_EQ(ends[sim.UsbPath(1)], std::vector<std::string>{"updated"});
    EXPECT_EQ(ends[sim.UsbPath(2)], std::vector<std::string>{"updated"});
    ASSERT_EQ(ends[sim.UsbPath(0)].size(), 2u);
    EXPECT_NE(ends[sim.UsbPath(0)][0], "updated");
    EXPECT_EQ(ends[sim.UsbPath(0)][1], "updated");
    // The repair started from the bootloader: no version before.
    EXPECT_EQ(TextOf(entries.back(), "version_before"), "");
    EXPECT_EQ(sim.Version(0), "3.33");

    const JsonObject summary = ParseJsonObjectLine(Lines(run.out).end()[-2]).value_or(JsonObject{});
    EXPECT_EQ(TextOf(summary, "event"), "watch_summary");
    // The summary counts units: the one whose update failed and was then
    // repaired counts once, as repaired; so no unit ended failed.
    EXPECT_EQ(NumberOf(summary, "updated"), 2);
    EXPECT_EQ(NumberOf(summary, "repaired"), 1);
    EXPECT_EQ(NumberOf(summary, "failed"), 0);
    EXPECT_EQ(run.exitCode, 0) << run.out;
}

// A unit whose repair failed too counts once, as failed, and the watch ends
// with that repair's end.
TEST(CliWatch, AUnitWhoseRepairFailsCountsOnceAsFailed) {
    SimOptions options = Bench(2);
    // The cut again on the repair: the device stays in its bootloader.
    options.faults = {"cut=unplug@5"};
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const RecordFile record("bench.jsonl");

    const ToolRun run = WatchDuring(sim, {"--json", "--update", "--record", record.Path()}, [&] {
        ASSERT_TRUE(record.WaitForLines(2));
        ASSERT_TRUE(sim.WaitState(SimState::Absent, 0));
        ASSERT_TRUE(sim.SetFault(0, "cut=unplug@5"));
        ASSERT_TRUE(sim.Plug(0));
        ASSERT_TRUE(record.WaitForLines(3));
    });
    const std::vector<JsonObject> entries = record.Entries();
    ASSERT_EQ(entries.size(), 3u);
    const JsonObject summary = ParseJsonObjectLine(Lines(run.out).end()[-2]).value_or(JsonObject{});
    EXPECT_EQ(NumberOf(summary, "updated"), 1);
    EXPECT_EQ(NumberOf(summary, "repaired"), 0);
    EXPECT_EQ(NumberOf(summary, "failed"), 1);
    EXPECT_EQ(run.exitCode, NumberOf(entries.back(), "exit_code"));
    EXPECT_NE(run.exitCode, 0);
}

TEST(CliWatch, StopSignalDuringFourUpdatesLetsEachEndAtASafePoint) {
    SimOptions options = Bench(4);
    // Flash a little slower than the real device's, so that the stop comes
    // while every device is being erased or written.
    options.timingScale = 1.3;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const RecordFile record("bench.jsonl");

    const ToolRun run = WatchDuring(sim, {"--update", "--record", record.Path()}, [&] {
        for (int d = 0; d < 4; ++d) ASSERT_TRUE(sim.WaitState(SimState::Bootloader, d, 30000));
        std::this_thread::sleep_for(300ms);
    });
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_NE(run.out.find("Updated 0, repaired 0, up to date 0, failed 4."), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Stopped by SIGINT."), std::string::npos) << run.err;
    const std::vector<JsonObject> entries = record.Entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const JsonObject& entry : entries) {
        EXPECT_EQ(TextOf(entry, "end"), "interrupted");
        EXPECT_EQ(NumberOf(entry, "exit_code"), 130);
    }
    // Each device was left waiting in its bootloader, and one update brings them all back.
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(sim.WaitState(SimState::Bootloader, d)) << d;
    const ToolRun repair = RunTool({"update", "--all"}, sim.Root());
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
}

}  // namespace
