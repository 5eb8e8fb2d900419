// The tool's command line: usage errors touch no device, --help lists every
// exit code, --version names the carried firmware, and a port the system
// refuses gets the access hint.
#include <gtest/gtest.h>

#include "CliOnDevice.h"
#include "CliScenario.h"
#include "PortAccessWithdrawn.h"
#include "core/PortAccessHint.h"

namespace {

// The parameter is the tool's whole argument list.
class CliUsage : public CliOnDevice<std::vector<std::string>> {};

TEST_P(CliUsage, ExitsWithTheUsageLineAndSendsNothing) {
    // A fatal failure inside the helper only leaves the helper; without this wrapper the checks
    // below would go on with a run that never took place.
    ASSERT_NO_FATAL_FAILURE(RunAgainstDevice(Running("3.30"), GetParam()));

    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    // What is wrong first, then the usage line.
    EXPECT_TRUE(run.err.starts_with("mervix-update: ")) << run.err;
    EXPECT_NE(run.err.find("\nusage: mervix-update "), std::string::npos) << run.err;
    // A device with older firmware is attached, so a tool that acted on the bad line would have
    // had something to talk to, and its commands would appear here.
    EXPECT_EQ(SettledCommands(*sim, 0, 0), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"STATUS"}, std::vector<std::string>{"--json"},
        std::vector<std::string>{"status", "now"}, std::vector<std::string>{"status", "update"},
        std::vector<std::string>{"update", "update"}, std::vector<std::string>{"--bogus", "status"},
        std::vector<std::string>{"update", "-downgrade"}, std::vector<std::string>{"help", "stat"},
        std::vector<std::string>{"--version", "--json"}, std::vector<std::string>{"status", ""}));

// The list of codes is written out here, so a new exit code has to be added to it as well as to
// the help.
TEST(CliCommandLine, HelpListsEveryExitCode) {
    const ToolRun run = RunTool({"--help"}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("usage: mervix-update ")) << run.out;
    for (const int code : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 64, 70}) {
        // Exactly enough for the line break, four columns of number, two spaces and the
        // terminator; a code of five digits would be cut.
        char line[8];
        // The line break and the padding tie the number to the start of a line, so that 4 is not
        // found inside 14 or in running text.
        std::snprintf(line, sizeof line, "\n%4d  ", code);
        EXPECT_NE(run.out.find(line), std::string::npos) << "exit code " << code;
    }
}

TEST(CliCommandLine, VersionNamesTheProgramAndTheCarriedFirmware) {
    const ToolRun run = RunTool({"--version"}, "");
    EXPECT_EQ(run.exitCode, 0);
    // The program's version is joined by the preprocessor's rules for adjacent literals, so the
    // macro must be a string literal. The firmware version is spelled out and has to change
    // together with the carried image.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"mervix-update " MERVIX_PROJECT_VERSION,
                                                        "carried firmware v3.33"}));
}

TEST(CliCommandLine, RefusedPortGivesTheAccessHintOnStandardError) {
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string port = sim.PortName(0);
    ToolRun run;
    {
        // Lives only for the tool's run; the checks follow after its scope has ended.
        PortAccessWithdrawn withdrawn(sim.Root(), port);
        // If the port could still be opened, the run would be an ordinary status and the checks
        // below would say nothing about refusal.
        ASSERT_TRUE(withdrawn.Withdrawn());
        run = RunTool({"status"}, sim.Root());
    }
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 4);
    // The line gives no model or firmware version, because the device could not be asked for them.
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{"MERVIX on " + port + " - cannot connect"});
    EXPECT_EQ(run.err, PortAccessHint(port) + "\n");
    EXPECT_EQ(SettledCommands(sim, 0, 0), std::vector<std::string>{});
}

// A system root that is not there is named as such, not as a question of
// permission, by every command that reads the device list.
TEST(CliCommandLine, AMissingSystemRootIsNamedAsSuch) {
    const std::string root = "/nonexistent-mervix-root";
    for (const char* command : {"list", "status", "update"}) {
        const ToolRun run = RunTool({command}, root);
        EXPECT_EQ(run.exitCode, 4) << command;
        // The message names the variable as well as the path, since that is where the user has to
        // correct it.
        EXPECT_NE(run.err.find("The system root " + root + " (MERVIX_SYSROOT) does not exist"),
                  std::string::npos)
            << command << ": " << run.err;
        EXPECT_EQ(run.err.find("No permission"), std::string::npos) << command << ": " << run.err;
    }
}

}  // namespace
