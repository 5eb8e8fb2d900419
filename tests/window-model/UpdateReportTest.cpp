// The report a window saves for support: its whole text from a fixture of
// facts, texts from outside escaped in every place they appear, its file
// name, and writing it where the system refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "UnprivilegedUser.h"
#include "window-model/UpdateReport.h"

namespace {

using namespace std::chrono;

// 2026-12-17 23:05:12.250 UTC.
const system_clock::time_point kMade = sys_days{2026y / 12 / 17} + 23h + 5min + 12s + 250ms;

FoundDevice Device(const std::string& usbPort, DeviceMode mode, const std::string& port) {
    FoundDevice device;
    device.usb.portPath = usbPort;
    device.mode = mode;
    device.port.name = port;
    return device;
}

// A check that spoke to the first of two devices, and an update that failed while erasing the
// second. The connected state names /dev/ttyACM0, so only that device's row can show a model and
// version; the other gets dashes. Tests take this as a complete report and overwrite or clear
// single facts.
ReportFacts Facts() {
    ReportFacts facts;
    facts.madeAt = kMade;
    facts.system = "Example OS 1.0";
    facts.lastCheck.state.kind = StateKind::Connected;
    facts.lastCheck.state.port = "/dev/ttyACM0";
    facts.lastCheck.state.hardwareType = 1;
    facts.lastCheck.state.version = {3, 30};
    facts.lastCheck.devices = {Device("1-1.1", DeviceMode::Application, "/dev/ttyACM0"),
                               Device("1-1.2", DeviceMode::Bootloader, "/dev/ttyACM1")};
    RecordedUpdate update;
    // 40 s before 23:05:12.250 puts the start at 23:04:32.250 in the expected text.
    update.startedAt = kMade - 40s;
    update.phases = {UpdatePhase::RestartingIntoBootloader, UpdatePhase::WaitingForBootloader,
                     UpdatePhase::OpeningBootloader, UpdatePhase::Erasing};
    UpdateOutcome refused;
    refused.end = UpdateEnd::EraseNotAcknowledged;
    refused.left = DeviceLeft::InBootloader;
    refused.port = "/dev/ttyACM1";
    update.outcome = refused;
    update.trace = {"[   0.000 s] == restarting-into-bootloader",
                    "[   0.002 s] -> \"rst boot 3000;\"",
                    "[   2.110 s] == erasing",
                    "[   2.111 s] -> \"X00002000#\"",
                    "[   4.111 s] <- nothing of 3 bytes within 2000 ms  (+2000 ms)",
                    "[   4.112 s] == end: erase-not-acknowledged"};
    facts.lastUpdate = update;
    return facts;
}

// Returns the text from the first place where from occurs, including it, up to the next to,
// leaving that out. A missing from gives an empty string; a missing to gives everything up to the
// end, because substr cuts an overlong count.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(to, start) - start);
}

TEST(UpdateReport, HoldsVersionsSystemTimeDevicesCheckAndTheLastUpdate) {
    const ReportFacts facts = Facts();
    // Taken from UpdateEndMessage rather than spelled out, so this test fixes where the sentence
    // stands and how it is indented, not its wording.
    const std::string refusal =
        UpdateEndMessage(*facts.lastUpdate->outcome, "press \"Update Firmware\" again");
    const std::string expected =
        "MERVIX Updater report\n"
        "Made: 2026-12-17T23:05:12.250Z\n"
        "Updater: " MERVIX_PROJECT_VERSION ", carrying firmware v" MERVIX_TEST_VERSION_TEXT
        "\n"
        "System: Example OS 1.0\n"
        "\n"
        "Devices at the last check:\n"
        "  USB port  mode         port          model      version\n"
        "  1-1.1     application  /dev/ttyACM0  MERVIX-3G  v3.30\n"
        "  1-1.2     bootloader   /dev/ttyACM1  -          -\n"
        "Last check: connected (MERVIX-3G v3.30 on /dev/ttyACM0 - connected)\n"
        "\n"
        "Last update: started 2026-12-17T23:04:32.250Z\n"
        "Phases: restarting-into-bootloader, waiting-for-bootloader, opening-bootloader, "
        "erasing\n"
        "End: erase-not-acknowledged\n"
        "  " +
        refusal +
        "\n"
        "Exchanges with the device:\n"
        "  [   0.000 s] == restarting-into-bootloader\n"
        "  [   0.002 s] -> \"rst boot 3000;\"\n"
        "  [   2.110 s] == erasing\n"
        "  [   2.111 s] -> \"X00002000#\"\n"
        "  [   4.111 s] <- nothing of 3 bytes within 2000 ms  (+2000 ms)\n"
        "  [   4.112 s] == end: erase-not-acknowledged\n";
    EXPECT_EQ(ReportText(facts), expected);
}

// Port names, USB paths, the system's name and whatever the record holds
// come from outside: each shows escaped, one line each, in every place.
TEST(UpdateReport, OutsideTextsAreEscapedWhereverTheyShow) {
    // Holds an escape sequence that would set a terminal's title, a line break followed by what
    // would pass for the report's own End line, and a byte that is not valid UTF-8. Escaping turns
    // its 29 bytes into 40 printable characters.
    const std::string hostile = "ttyX\x1b]0;owned\x07\r\nEnd: updated\xff";
    const std::string escaped = "ttyX\\x1b]0;owned\\x07\\r\\nEnd: updated\\xff";
    ReportFacts facts = Facts();
    facts.system = "OS\x1b[2J";
    facts.lastCheck.state.port = "/dev/" + hostile;
    facts.lastCheck.state.accessHint = "No permission to open /dev/" + hostile;
    facts.lastCheck.devices = {Device(hostile, DeviceMode::Application, "/dev/" + hostile)};
    facts.lastUpdate->outcome->port = "/dev/" + hostile;
    facts.lastUpdate->trace.push_back("line\x1b[1A" + hostile);
    facts.rows = DeviceRowsView{.shown = true, .status = "2 MERVIX attached"};
    facts.rows->rows = {DeviceRowView{.usbPort = hostile,
                                      .model = "MERVIX-3G",
                                      .version = "3.30",
                                      .state = "Update available",
                                      .detail = "On /dev/" + hostile}};

    const std::string text = ReportText(facts);
    // A newline cannot be in this list because the report has its own; the search for a line
    // starting with "End: updated" covers that one.
    for (const char control : {'\x1b', '\x07', '\r'})
        EXPECT_EQ(text.find(control), std::string::npos) << int(control);
    EXPECT_EQ(text.find('\xff'), std::string::npos);
    EXPECT_EQ(text.find("\nEnd: updated"), std::string::npos);
    EXPECT_NE(text.find("System: OS\\x1b[2J\n"), std::string::npos);
    // The device's row: its USB port, mode, port, and the model and version
    // of the device the check spoke to.
    EXPECT_NE(text.find("  " + escaped + "  application  /dev/" + escaped + "  MERVIX-3G  v3.30\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("on /dev/" + escaped + " - connected)"), std::string::npos);
    EXPECT_NE(text.find("  No permission to open /dev/" + escaped + "\n"), std::string::npos);
    EXPECT_NE(Between(text, "End:", "Exchanges").find("/dev/" + escaped), std::string::npos);
    EXPECT_NE(text.find("  line\\x1b[1A" + escaped + "\n"), std::string::npos);
    // Rows, while several devices are shown, come before the last check.
    EXPECT_NE(text.find("\nDevices in the window's rows (2 MERVIX attached):\n"
                        "  USB port" +
                        std::string(escaped.size() - 8 + 2, ' ') + "model"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  " + escaped + "  MERVIX-3G  3.30     Update available  On /dev/" +
                        escaped + "\n"),
              std::string::npos);
}

TEST(UpdateReport, SaysWhatIsNotKnownYet) {
    struct Case {
        const char* name;
        ReportFacts facts;
        std::vector<std::string> lines;
    };
    // Only the time is set, so the other facts keep the defaults of a window in which nothing has
    // happened yet.
    ReportFacts fresh;
    fresh.madeAt = kMade;
    ReportFacts noDevice = fresh;
    noDevice.lastCheck.state.kind = StateKind::NotDetected;
    ReportFacts running = Facts();
    running.lastUpdate->outcome.reset();
    running.lastUpdate->phases.clear();
    const Case cases[] = {
        {"window just opened",
         fresh,
         {"Devices: no check has run yet", "Last check: none yet",
          "Last update: none since the window was opened"}},
        {"no device",
         noDevice,
         {"Devices: none listed at the last check",
          "Last check: not-detected (MERVIX not detected)"}},
        {"update under way", running, {"Phases: none", "End: not yet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ReportText(c.facts);
        // The newline on either side makes each text match as a whole line, not as part of a
        // longer one.
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
    }
}

TEST(UpdateReport, FileNameTellsTheLocalDateAndTime) {
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate what getenv returned; after that zone only tells
    // whether TZ was set at all.
    const std::string saved = zone ? zone : "";
    setenv("TZ", "UTC+03:00", 1);  // three hours behind UTC
    // The C library's local time functions need not notice a changed TZ until tzset is called, so
    // it also follows the restoring below.
    tzset();
    // 23:05:12 UTC is 20:05:12 three hours behind, and the 250 ms are dropped. A failed EXPECT
    // carries on, so the zone is still restored.
    EXPECT_EQ(ReportFileName(kMade), "mervix-report-2026-12-17-200512.txt");
    if (zone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // An empty TZ is not the same as none, so a variable that was not set has to be removed
        // again.
        unsetenv("TZ");
    }
    tzset();
}

// Gives each test a new folder of its own and removes it with its contents afterwards.
class ReportFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over
        // the X characters.
        char pattern[] = "/tmp/report-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
};

TEST_F(ReportFileTest, WritesTheWholeTextAndReplacesAnOlderFile) {
    const std::filesystem::path path = folder / "mervix-report.txt";
    // The temporary stream closes at the end of this statement, so the older text is on disk
    // before the report is written.
    std::ofstream(path) << "an older and much longer report than the new one\n";
    const std::string text = ReportText(Facts());
    const ReportFileWrite written = WriteReportFile(path.string(), text);
    EXPECT_EQ(written.result, ReportWrite::Written);
    EXPECT_TRUE(written.reason.empty());
    // Binary mode compares the bytes as they were written, without any newline translation.
    std::ifstream file(path, std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    EXPECT_EQ(read.str(), text);
}

TEST_F(ReportFileTest, SaysWhyTheSystemRefused) {
    std::filesystem::create_directory(folder / "a folder");
    std::filesystem::create_directory(folder / "locked");
    std::filesystem::permissions(
        folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"a folder of that name", folder / "a folder", "Is a directory"},
        {"a folder that is gone", folder / "gone" / "report.txt", "No such file or directory"},
        {"a folder without write permission", folder / "locked" / "report.txt",
         "Permission denied"},
    };
    // Root writes anyway: the locked folder is refused to an unprivileged
    // user, which owns it (so that its own missing write permission is what
    // refuses) and finds it in the test's folder.
    if (geteuid() == 0) {
        // mkdtemp leaves the folder to its owner alone. Search permission for others lets the
        // unprivileged user reach the paths inside; without it every case would end in "Permission
        // denied".
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
        ASSERT_EQ(
            chown((folder / "locked").c_str(), UnprivilegedUser::Nobody, UnprivilegedUser::Nobody),
            0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made only after the folders are prepared, since chown to another user needs root, and
        // kept until the end of the round so that it covers the write. If the process were still
        // root, the locked folder would accept the file and the last case would prove nothing, so
        // the test stops.
        const UnprivilegedUser user;
        ASSERT_TRUE(user.Unprivileged());
        const ReportFileWrite written = WriteReportFile(c.path.string(), "report\n");
        EXPECT_EQ(written.result, ReportWrite::Failed);
        EXPECT_EQ(written.reason, c.reason);
    }
    // The path is escaped here as in the report, while the system's reason follows the colon and
    // gets a full stop.
    EXPECT_EQ(ReportNotSavedMessage("/home/x/My\x1bReports/r.txt", "Permission denied"),
              "The report could not be saved to /home/x/My\\x1bReports/r.txt: Permission denied.");
}

}  // namespace
