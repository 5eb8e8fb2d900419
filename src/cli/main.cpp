// mervix-update: the updater for scripts, benches and remote shells. Runs the
// window's connection check and update procedure in the terminal.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Report.h"

namespace {

int PrintVersion() {
    const FirmwareVersion carried = CarriedFirmwareVersion();
    std::printf("mervix-update %s\ncarried firmware %s\n", MERVIX_UPDATE_VERSION,
                VersionText(carried).c_str());
    return ToInt(ExitCode::Success);
}

int Run(const CliArguments& arguments) {
    switch (arguments.command) {
        case CliCommand::Help:
            std::fputs(HelpText().c_str(), stdout);
            return ToInt(ExitCode::Success);
        case CliCommand::Version:
            return PrintVersion();
        case CliCommand::Status:
        case CliCommand::Update:
            break;
    }
    Report report(arguments.json, stdout, stderr, isatty(STDERR_FILENO) == 1);
    const ExitCode code = arguments.command == CliCommand::Status
                              ? RunStatusCommand(arguments, report)
                              : RunUpdateCommand(arguments, report);
    return ToInt(code);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    const std::optional<CliArguments> arguments = ParseArguments(parameters);
    if (!arguments) {
        std::fprintf(stderr, "%s\n(see mervix-update --help)\n", UsageLine);
        return ToInt(ExitCode::Usage);
    }
    try {
        return Run(*arguments);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mervix-update: internal error: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "mervix-update: internal error\n");
    }
    return ToInt(ExitCode::Internal);
}
