// mervix-update: the updater for scripts, benches and remote shells. Runs the
// window's connection check and update procedure in the terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/Report.h"
#include "cli/StopSignals.h"
#include "cli/TerminalWidth.h"
#include "cli/WatchCommand.h"

namespace {

int PrintVersion() {
    const FirmwareVersion carried = CarriedFirmwareVersion;
    std::printf("mervix-update %s\ncarried firmware %s\n", MERVIX_UPDATE_VERSION,
                VersionText(carried).c_str());
    return ToInt(ExitCode::Success);
}

int Run(const CliArguments& arguments, bool errIsTerminal) {
    switch (arguments.command) {
        case CliCommand::Help:
            std::fputs(CommandHelpText(arguments.helpTopic).c_str(), stdout);
            return ToInt(ExitCode::Success);
        case CliCommand::Version:
            return PrintVersion();
        case CliCommand::Status:
        case CliCommand::Update:
        case CliCommand::Verify:
        case CliCommand::Watch:
        case CliCommand::List:
            break;
    }
    InstallStopSignals();
    Report report(arguments.json, stdout, stderr, errIsTerminal);
    report.SetColumns(TerminalColumns());
    if (arguments.verbosity == Verbosity::Quiet)
        report.SetQuiet(arguments.command == CliCommand::Status ||
                        arguments.command == CliCommand::List ||
                        arguments.command == CliCommand::Watch);
    else if (arguments.verbosity == Verbosity::Verbose)
        report.SetVerbose();
    switch (arguments.command) {
        case CliCommand::Status:
            return ToInt(RunStatusCommand(arguments, report));
        case CliCommand::List:
            return ToInt(RunListCommand(arguments, report));
        case CliCommand::Verify:
            return ToInt(RunVerifyCommand(arguments, report));
        case CliCommand::Watch:
            return ToInt(RunWatchCommand(arguments, report));
        default:
            return ToInt(RunUpdateCommand(arguments, report));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const ConsoleSession console;
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    UsageError error;
    const std::optional<CliArguments> arguments = ParseArguments(parameters, &error);
    if (!arguments) {
        std::fprintf(stderr, "mervix-update: %s\n%s\n(see mervix-update --help)\n",
                     UsageErrorText(error).c_str(), UsageLine);
        return ToInt(ExitCode::Usage);
    }
    try {
        return Run(*arguments, console.ErrIsTerminal());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mervix-update: internal error: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "mervix-update: internal error\n");
    }
    return ToInt(ExitCode::Internal);
}
