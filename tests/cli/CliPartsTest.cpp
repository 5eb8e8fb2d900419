// The tool's own parts: argument parsing, reading the status text, JSON
// texts, the progress bar and its redrawing on a terminal. The fields of the
// JSON events: CliJsonFieldsTest.
#include <gtest/gtest.h>

#include <cstdio>

#include "JsonObject.h"
#include "cli/Arguments.h"
#include "cli/JsonLine.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"

namespace {

// One command line, without the program name, and what it must parse to. The list may not be
// empty: front() labels the failure messages.
struct ArgumentsCase {
    std::vector<std::string> parameters;
    CliCommand command;
    bool downgrade;
    bool json;
};

TEST(CliArguments, AcceptsCommandsWithOptionsInAnyOrder) {
    // The downgrade option appears with dashes, with a slash and in capitals; in the fourth row
    // the command comes last, after two options.
    const ArgumentsCase cases[] = {
        {{"status"}, CliCommand::Status, false, false},
        {{"--json", "update", "--downgrade"}, CliCommand::Update, true, true},
        {{"update", "/downgrade"}, CliCommand::Update, true, false},
        {{"/DOWNGRADE", "--json", "status"}, CliCommand::Status, true, true},
        {{"--help"}, CliCommand::Help, false, false},
        {{"--version"}, CliCommand::Version, false, false},
    };
    for (const ArgumentsCase& c : cases) {
        const auto parsed = ParseArguments(c.parameters);
        ASSERT_TRUE(parsed) << c.parameters.front();
        EXPECT_EQ(parsed->command, c.command) << c.parameters.front();
        EXPECT_EQ(parsed->downgrade, c.downgrade) << c.parameters.front();
        EXPECT_EQ(parsed->json, c.json) << c.parameters.front();
    }
}

// Each state gives its sentence and its exit code from the facts; nothing
// is read back from the sentence.
TEST(CliDeviceState, SentenceAndExitCodeFollowTheState) {
    DeviceState connected;
    connected.kind = StateKind::Connected;
    // The port itself contains "v1.2 on", the pattern the sentence uses for the firmware version,
    // so code that searched the sentence for its parts would pick up the wrong version or port.
    connected.port = "/dev/v1.2 on x";
    connected.hardwareType = 2;
    connected.version = {3, 5};
    DeviceState notDetected;
    notDetected.kind = StateKind::NotDetected;
    DeviceState several;
    several.kind = StateKind::Several;
    DeviceState refused;
    refused.kind = StateKind::CannotConnect;
    refused.port = "COM5";
    DeviceState bootloader;
    bootloader.kind = StateKind::Bootloader;
    bootloader.port = "/dev/ttyACM1";
    // The copy keeps the bootloader's port, so the sentence names it; heldAway has none and its
    // sentence drops the "on" part. Both share one exit code, because RowOf is given the kind
    // alone.
    DeviceState heldHere = bootloader;
    heldHere.kind = StateKind::UpdateInProgress;
    DeviceState heldAway;
    heldAway.kind = StateKind::UpdateInProgress;
    DeviceState unreadable;
    unreadable.kind = StateKind::RegistryUnreadable;
    // A port name from the system is shown escaped, never acted upon.
    DeviceState hostile = refused;
    // Holds a real escape byte and line feed; the expected text spells them out as the characters
    // \x1b and \n, which keeps the sentence on one line.
    hostile.port = "/dev/tty\x1b[2J\n";
    struct Case {
        DeviceState state;
        std::string text;
        ExitCode code;
    } const cases[] = {
        {connected, "MERVIX-4G v3.5 on /dev/v1.2 on x - connected", ExitCode::Success},
        {refused, "MERVIX on COM5 - cannot connect", ExitCode::CannotConnect},
        {notDetected, "MERVIX not detected", ExitCode::NotDetected},
        {several, "ERROR: Multiple MERVIX found", ExitCode::MultipleDevices},
        {DeviceState{}, "", ExitCode::CannotConnect},
        {bootloader, "MERVIX bootloader on /dev/ttyACM1 - firmware missing",
         ExitCode::InBootloader},
        {heldHere, "MERVIX on /dev/ttyACM1 - update in progress", ExitCode::UpdateInProgress},
        {heldAway, "MERVIX - update in progress", ExitCode::UpdateInProgress},
        {unreadable, "ERROR: Device list cannot be read", ExitCode::CannotConnect},
        {hostile, "MERVIX on /dev/tty\\x1b[2J\\n - cannot connect", ExitCode::CannotConnect},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusSentence(c.state), c.text);
        EXPECT_EQ(RowOf(c.state.kind).exitCode, c.code) << c.text;
    }
}

TEST(CliJsonLine, TextsSurviveTheRoundTripOnOneLine) {
    // The embedded nul is why the string below is built with a length: sizeof gives 13, less the
    // terminator 12, whereas the pointer alone would stop after "nul".
    const char controls[] = "nul\0 and \x01\x1f\x7f";
    const std::string texts[] = {"plain", "quote \" and backslash \\", "cr\r lf\n tab\t",
                                 std::string(controls, sizeof controls - 1), ""};
    for (const std::string& text : texts) {
        const std::string line =
            JsonLine().Text("text", text).Number("n", -42).Flag("ok", true).Line();
        // One text holds a real line feed; left unescaped, it would split the object for a reader
        // that takes one object per line.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto parsed = ParseJsonObjectLine(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(TextOf(*parsed, "text"), text);
        EXPECT_EQ(NumberOf(*parsed, "n"), -42);
        EXPECT_EQ(std::get<bool>(parsed->at("ok")), true);
    }
}

TEST(CliProgressBar, FillsInProportionToTheBytesWritten) {
    struct Case {
        UpdateProgress progress;
        const char* bar;
    };
    // Cells and percentage both round down: 4096 of 72832 is 5.6%, shown as 5%, and 1.7 of 30
    // cells, drawn as 1. At block 9, 50.6% shows as 50% and 15.2 cells as 15. A total of 0 counts
    // as complete.
    const Case cases[] = {
        {{4096, 72832, 1, 18},
         "[#.............................]   5%  block 1/18  4096/72832 bytes"},
        {{36864, 72832, 9, 18},
         "[###############...............]  50%  block 9/18  36864/72832 bytes"},
        {{72832, 72832, 18, 18},
         "[##############################] 100%  block 18/18  72832/72832 bytes"},
        {{0, 0, 0, 0}, "[##############################] 100%  block 0/0  0/0 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressBarText(c.progress), c.bar);
}

// Rewinding is also what allows reading after writing to the same stream. c stays an int until EOF
// is ruled out, so a 0xff byte does not end the text early.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
}

TEST(CliReport, RedrawsTheBarOnATerminalAndWritesLinesElsewhere) {
    for (const bool terminal : {true, false}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        Report report(false, out, err, terminal);
        const UpdateProgress first{4096, 8000, 1, 2};
        const UpdateProgress second{8000, 8000, 2, 2};
        report.Progress(first);
        report.Progress(second);
        report.ProgressDone();
        // On a terminal each bar starts with a carriage return and overwrites the one before, with
        // a single line feed after the last. Elsewhere each update gets its own line.
        const std::string expected =
            terminal ? "\r" + ProgressBarText(first) + "\r" + ProgressBarText(second) + "\n"
                     : ProgressLineText(first) + "\n" + ProgressLineText(second) + "\n";
        EXPECT_EQ(Contents(err), expected) << "terminal " << terminal;
        EXPECT_EQ(Contents(out), "");
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
