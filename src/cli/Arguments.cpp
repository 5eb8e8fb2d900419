#include "cli/Arguments.h"

#include "app/CommandLine.h"

std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters) {
    // --help and --version stand alone, so a typo next to them is not ignored.
    if (parameters.size() == 1 && parameters[0] == "--help") return CliArguments{CliCommand::Help};
    if (parameters.size() == 1 && parameters[0] == "--version") {
        return CliArguments{CliCommand::Version};
    }
    CliArguments arguments;
    bool haveCommand = false;
    for (const std::string& parameter : parameters) {
        if (parameter == "--json") {
            arguments.json = true;
        } else if (parameter == "--downgrade" || HasDowngradeSwitch({&parameter, 1})) {
            arguments.downgrade = true;
        } else if (!haveCommand && (parameter == "status" || parameter == "update")) {
            arguments.command = parameter == "status" ? CliCommand::Status : CliCommand::Update;
            haveCommand = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveCommand) return std::nullopt;
    return arguments;
}

std::string HelpText() {
    return std::string(UsageLine) +
           "\n"
           "\n"
           "Commands:\n"
           "  status       look for the device once, connect, print its status and whether\n"
           "               an update is offered\n"
           "  update       connect, write the carried firmware, wait up to 15 s for the\n"
           "               device to come back and confirm its version\n"
           "\n"
           "Options:\n"
           "  --downgrade  offer the update whatever the device's version (also /DOWNGRADE)\n"
           "  --json       one JSON object per line on standard output instead of text\n"
           "  --version    this program's version and the carried firmware's version\n"
           "  --help       this help\n"
           "\n"
           "Exit codes:\n"
           "   0  status: connected; update: updated and the new version confirmed\n"
           "   2  no device found\n"
           "   3  devices found on two or more ports\n"
           "   4  device found, but it cannot be opened or does not answer\n"
           "   5  update: the device is up to date, nothing was written\n"
           "   6  the device did not restart into its bootloader\n"
           "   7  no bootloader port within 10 s, or several\n"
           "   8  the bootloader port could not be opened\n"
           "   9  the device did not acknowledge the erase or a block\n"
           "  10  checksum mismatch, or a missing or malformed checksum reply\n"
           "  11  the device did not come back with the carried version within 15 s\n"
           "  64  usage error (nothing was sent to any device)\n"
           "  70  internal error (this program carries no firmware image)\n"
           "\n"
           "Environment:\n"
           "  MERVIX_SYSROOT  look for devices under this directory's sys/ and dev/\n"
           "                  instead of /sys and /dev (simulated device)\n";
}
