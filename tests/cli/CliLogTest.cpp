// --log FILE: every run appends its JSON events and its exchange trace, each
// line stamped with its UTC time; a log that cannot be written ends the run
// before any device is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliScenario.h"
#include "JsonObject.h"
#include "SimDevice.h"
#include "ToolProcess.h"

namespace {

// One line of the log: its time stamp and what follows it.
struct LogLine {
    std::string stamp;
    // Never empty when LogLines made it, as its pattern needs at least one character here; Events
    // and the trace count call front() on it without asking.
    std::string text;
};

// Gives each test a fresh directory, so a log can only hold what that test's own runs appended.
// The helpers build on each other: Contents reads the bytes, LogLines splits them at the stamps,
// Events parses the lines that are JSON.
class CliLog : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/mervix-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Also clears the log made read-only below: deleting a file needs write permission on its
    // directory, not on the file.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A file that cannot be opened gives an empty string, the same as an empty file, so a test
    // that cares about the difference has to ask the file system.
    static std::string Contents(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Every line split at its stamp; a line without one fails the test.
    static std::vector<LogLine> LogLines(const std::filesystem::path& path) {
        static const std::regex stamped(R"((\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z) (.+))");
        std::vector<LogLine> lines;
        for (const std::string& line : Lines(Contents(path))) {
            std::smatch parts;
            EXPECT_TRUE(std::regex_match(line, parts, stamped)) << line;
            // A match has three parts: the whole line, the stamp and the rest. After a failed
            // match there are none, so the bad line is reported and left out while the lines after
            // it are still checked.
            if (parts.size() == 3) lines.push_back({parts[1], parts[2]});
        }
        return lines;
    }

    // Picks the events by their opening brace; trace lines begin with a bracket or a USB port and
    // are passed over. A line that opens like JSON but does not parse fails the test.
    static std::vector<JsonObject> Events(const std::vector<LogLine>& lines) {
        std::vector<JsonObject> events;
        for (const LogLine& line : lines) {
            if (line.text.front() != '{') continue;
            const auto event = ParseJsonObjectLine(line.text);
            EXPECT_TRUE(event) << line.text;
            if (event) events.push_back(*event);
        }
        return events;
    }

    std::filesystem::path dir_;
};

TEST_F(CliLog, TwoRunsAppendTheirEventsAndTraceToOneFileOnlyItsOwnerReads) {
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string log = (dir_ / "runs.log").string();

    // --log stands before the command here and after it in the second run, so both positions are
    // covered.
    const ToolRun status = RunTool({"--log", log, "status"}, sim.Root());
    ASSERT_FALSE(status.timedOut);
    EXPECT_EQ(status.exitCode, 0) << status.err;
    struct stat created {};
    ASSERT_EQ(stat(log.c_str(), &created), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(created.st_mode & 0777, 0600u);
    // Kept so that the second run can be shown to append: the final log must begin with exactly
    // these bytes.
    const std::string firstRun = Contents(log);

    const ToolRun update = RunTool({"update", "--json", "--log", log}, sim.Root());
    ASSERT_FALSE(update.timedOut);
    EXPECT_EQ(update.exitCode, 0) << update.err;
    // The log takes nothing away from the output.
    EXPECT_EQ(update.err, "");
    ASSERT_FALSE(Lines(update.out).empty());

    const std::string both = Contents(log);
    ASSERT_TRUE(both.starts_with(firstRun)) << both;
    const std::vector<LogLine> lines = LogLines(log);
    // The stamps have a fixed width with the largest unit first, so comparing them as text
    // compares them in time. Equal stamps are allowed, as two lines can fall in the same
    // millisecond.
    EXPECT_LE(lines.front().stamp, lines.back().stamp);
    const std::vector<JsonObject> events = Events(lines);
    // Collected apart from the ends, so a run that logs its start but no end, or the reverse,
    // shows up as a list of the wrong length.
    std::vector<std::string> runs;
    std::vector<long long> ends;
    for (const JsonObject& event : events) {
        if (TextOf(event, "event") == "run") runs.push_back(TextOf(event, "command"));
        if (TextOf(event, "event") == "end") ends.push_back(NumberOf(event, "exit_code"));
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"status", "update"}));
    EXPECT_EQ(ends, (std::vector<long long>{0, 0}));

    // The update's events are those --json printed, in the same order.
    std::vector<std::string> printed;
    for (const std::string& line : Lines(update.out)) printed.push_back(line);
    std::vector<std::string> logged;
    // Turns true at the update's own "run" event, which is not collected itself: the log has it,
    // the --json output does not. The JSON lines before it belong to the status run.
    bool inUpdate = false;
    for (const LogLine& line : lines) {
        if (line.text.starts_with("{\"event\":\"run\",\"command\":\"update\""))
            inUpdate = true;
        else if (inUpdate && line.text.front() == '{')
            logged.push_back(line.text);
    }
    // Compares the raw text, so the order of the fields and the spacing must agree too, not just
    // the values.
    EXPECT_EQ(logged, printed);

    // The trace: the version query and its reply, the erase, the blocks.
    const auto traced = [&lines](const std::string& piece) {
        std::size_t count = 0;
        for (const LogLine& line : lines) {
            // Only lines that open with a bracket count, so a JSON event quoting the same text
            // adds nothing. A line counts once however often it holds the piece.
            if (line.text.front() == '[' && line.text.find(piece) != std::string::npos) ++count;
        }
        return count;
    };
    EXPECT_EQ(traced("-> \"ver;\""), 3u) << both;  // status, update, the return
    EXPECT_GE(traced("<- \"SW 3.30, HW 1\\r\""), 2u);
    // The new version can be reported only after the write, so its reply appears once, while the
    // old one answers both the status run and the start of the update.
    EXPECT_EQ(traced("<- \"SW 3.33, HW 1\\r\""), 1u);
    EXPECT_EQ(traced("-> \"X00002000#\""), 1u);
    // 17 blocks of 4096 bytes are 69632 bytes sent.
    EXPECT_EQ(traced("-> 4096 bytes"), 17u);
}

TEST_F(CliLog, SeveralDevicesLeadTheirTraceWithTheirUsbPort) {
    SimDevice sim(OptionsFor(Devices(2)));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string log = (dir_ / "all.log").string();
    const ToolRun run = RunTool({"-q", "--log", log, "update", "--all"}, sim.Root());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<LogLine> lines = LogLines(log);
    for (int device = 0; device < 2; ++device) {
        const std::string usb = sim.UsbPath(device);
        std::size_t erases = 0;
        for (const LogLine& line : lines) {
            // The port must be followed by ": [", so a port whose name merely begins like
            // another's is not counted for it: "1-1" does not match "1-10: [".
            if (line.text.starts_with(usb + ": [") && line.text.ends_with("-> \"X00002000#\""))
                ++erases;
        }
        EXPECT_EQ(erases, 1u) << usb;
        std::size_t summaries = 0;
        for (const JsonObject& event : Events(lines)) {
            // Events carry the port as a field instead of a prefix, so their lines still open with
            // a brace and Events finds them.
            if (TextOf(event, "event") == "summary" && TextOf(event, "usb_port") == usb) {
                EXPECT_EQ(NumberOf(event, "exit_code"), 0);
                ++summaries;
            }
        }
        EXPECT_EQ(summaries, 1u) << usb;
    }
}

TEST_F(CliLog, ALogThatCannotBeWrittenEndsTheRunBeforeAnyDeviceIsTouched) {
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::filesystem::path readOnly = dir_ / "read-only.log";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // write permission goes.
    std::ofstream(readOnly) << "kept\n";
    std::filesystem::permissions(
        readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    std::filesystem::create_directory(dir_ / "a-directory");

    struct Case {
        std::string log;
        std::string why;
    };
    // A directory where the file should be, a file without any write permission, and a parent
    // directory that does not exist.
    const Case cases[] = {
        {(dir_ / "a-directory").string(), "Is a directory"},
        {readOnly.string(), "the file is read-only"},
        {(dir_ / "missing" / "x.log").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        const ToolRun text = RunTool({"update", "--log", c.log}, sim.Root());
        ASSERT_FALSE(text.timedOut);
        EXPECT_EQ(text.exitCode, 73) << c.log;
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "The log " + c.log + " cannot be written (" + c.why +
                                "); nothing was sent to any device.\n");

        // status is tried as well as update, so a command that writes nothing to the device is
        // held to the same rule.
        const ToolRun json = RunTool({"--json", "--log", c.log, "status"}, sim.Root());
        ASSERT_FALSE(json.timedOut);
        EXPECT_EQ(json.exitCode, 73) << c.log;
        // The first line of the output must already be the end event. Without a newline, find
        // gives npos and substr takes the whole output.
        const auto end = ParseJsonObjectLine(json.out.substr(0, json.out.find('\n')));
        ASSERT_TRUE(end) << json.out;
        EXPECT_EQ(TextOf(*end, "end"), "log-not-writable");
        EXPECT_EQ(NumberOf(*end, "exit_code"), 73);
    }
    // One device serves all six runs, two for each case, so this single check covers them
    // together.
    EXPECT_EQ(SettledCommands(sim, 0, 0), std::vector<std::string>{});
    EXPECT_EQ(Contents(readOnly), "kept\n");
    // The tool must not create the missing parent directory to make room for its log.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
