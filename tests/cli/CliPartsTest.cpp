// The tool's own parts: argument parsing, reading the status text, JSON
// texts, the progress bar and its redrawing on a terminal.
#include <gtest/gtest.h>

#include <cstdio>

#include "JsonObject.h"
#include "cli/Arguments.h"
#include "cli/DeviceStatus.h"
#include "cli/JsonLine.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"

namespace {

struct ArgumentsCase {
    std::vector<std::string> parameters;
    CliCommand command;
    bool downgrade;
    bool json;
};

TEST(CliArguments, AcceptsCommandsWithOptionsInAnyOrder) {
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

TEST(CliDeviceStatus, ReadsTheOutcomeFromTheStatusText) {
    struct Case {
        const char* text;
        ExitCode code;
    };
    const Case cases[] = {
        {"MERVIX-3G v3.30 on /dev/ttyACM0 - connected", ExitCode::Success},
        {"MERVIX v3.5 on COM5 - connected", ExitCode::Success},
        {"MERVIX-4G v-2.7 on /dev/v1.2 on x - connected", ExitCode::Success},
        {"MERVIX on /dev/ttyACM0 - cannot connect", ExitCode::CannotConnect},
        {"MERVIX not detected", ExitCode::NotDetected},
        {"ERROR: Multiple MERVIX found", ExitCode::MultipleDevices},
        {"", ExitCode::CannotConnect},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusExitCode(c.text), c.code) << c.text;
    }
}

TEST(CliJsonLine, TextsSurviveTheRoundTripOnOneLine) {
    const char controls[] = "nul\0 and \x01\x1f\x7f";
    const std::string texts[] = {"plain", "quote \" and backslash \\", "cr\r lf\n tab\t",
                                 std::string(controls, sizeof controls - 1), ""};
    for (const std::string& text : texts) {
        const std::string line =
            JsonLine().Text("text", text).Number("n", -42).Flag("ok", true).Line();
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
