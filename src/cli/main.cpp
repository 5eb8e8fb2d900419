// mervix-update: the updater for scripts, benches and remote shells. Runs the
// window's connection check and update procedure in the terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandHelp.h"
#include "cli/CommandTable.h"
#include "cli/ConsoleOutput.h"
#include "cli/ListCommand.h"
#include "cli/Report.h"
#include "cli/RunLog.h"
#include "cli/StatusCommand.h"
#include "cli/StopSignals.h"
#include "cli/TerminalWidth.h"
#include "cli/UpdateCommand.h"
#include "cli/VerifyCommand.h"
#include "cli/WatchCommand.h"
#include "common/OutsideText.h"
#include "common/ProgramParameters.h"
#include "core/RunEnd.h"

namespace {

int PrintVersion() {
    const FirmwareVersion carried = CarriedFirmwareVersion;
    std::printf("mervix-update %s\ncarried firmware %s\n", MERVIX_UPDATE_VERSION,
                VersionText(carried).c_str());
    return ToInt(ExitCode::Success);
}

// The log's first line of a run: which tool, which image and which command,
// so the runs appended to one file can be told apart.
std::string RunStartLine(const CliArguments& arguments) {
    return JsonLine()
        .Text("event", "run")
        .Text("command", CommandRowOf(arguments.command).word)
        .Text("version", MERVIX_UPDATE_VERSION)
        .Text("carried", VersionNumbers(CarriedFirmwareVersion))
        .Line();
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
    // Opened before the report that writes to it, so it outlives the report.
    RunLogOpening log;
    Report report(arguments.json, stdout, stderr, errIsTerminal);
    report.SetColumns(TerminalColumns());
    if (arguments.verbosity == Verbosity::Quiet)
        report.SetQuiet(arguments.command == CliCommand::Status ||
                        arguments.command == CliCommand::List ||
                        arguments.command == CliCommand::Watch);
    else if (arguments.verbosity == Verbosity::Verbose)
        report.SetVerbose();
    if (!arguments.logPath.empty()) {
        log = OpenRunLog(arguments.logPath, stderr);
        if (!log.log) {
            const RunEndRow& end = RowOf(RunEnd::LogNotWritable);
            report.End(end.name, *end.exitCode,
                       "The log " + PrintableText(arguments.logPath) + " cannot be written (" +
                           log.failure + "); nothing was sent to any device.");
            return ToInt(*end.exitCode);
        }
        log.log->Line(RunStartLine(arguments));
        report.SetLog(*log.log);
    }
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
    const std::vector<std::string> parameters = ProgramParameters(argc, argv);
    UsageError error;
    const std::optional<CliArguments> arguments = ParseArguments(parameters, &error);
    if (!arguments) {
        // The words quoted may be file names: on a Windows console they show
        // as such only through the wide calls.
        WriteText(stderr, "mervix-update: " + UsageErrorText(error) + "\n" + UsageText() +
                              "(see mervix-update --help)\n");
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
