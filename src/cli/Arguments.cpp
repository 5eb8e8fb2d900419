#include "cli/Arguments.h"

#include "core/CommandLine.h"

namespace {

std::optional<std::int32_t> VersionNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

CliArguments CommandOnly(CliCommand command) {
    CliArguments arguments;
    arguments.command = command;
    return arguments;
}

}  // namespace

std::optional<FirmwareVersion> ParseImageVersion(const std::string& text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const auto major = VersionNumber(text.substr(0, dot));
    const auto minor = VersionNumber(text.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return FirmwareVersion{*major, *minor};
}

std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters) {
    // --help and --version stand alone, so a typo next to them is not ignored.
    if (parameters.size() == 1 && parameters[0] == "--help") return CommandOnly(CliCommand::Help);
    if (parameters.size() == 1 && parameters[0] == "--version") {
        return CommandOnly(CliCommand::Version);
    }
    CliArguments arguments;
    bool haveCommand = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        if (parameter == "--image" || parameter == "--image-version") {
            std::string& value =
                parameter == "--image" ? arguments.imagePath : arguments.imageVersion;
            if (!value.empty() || i + 1 == parameters.size() || parameters[i + 1].empty())
                return std::nullopt;
            value = parameters[++i];
        } else if (parameter == "--json") {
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
    // An image file only makes sense for writing, and its version only with it.
    if (!arguments.imagePath.empty() && arguments.command != CliCommand::Update)
        return std::nullopt;
    if (!arguments.imageVersion.empty() &&
        (arguments.imagePath.empty() || !ParseImageVersion(arguments.imageVersion)))
        return std::nullopt;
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
           "  --image FILE\n"
           "               update: write this image file instead of the carried image: raw\n"
           "               binary (.bin) for address 0x2000, Intel HEX (.hex) or ELF (.elf);\n"
           "               it is checked before anything is sent to the device\n"
           "  --image-version X.Y\n"
           "               the image file's version; without it the version comes from a\n"
           "               \"MERVIX-FW X.Y\" marker in the image, and an image without one is\n"
           "               written only with --downgrade\n"
           "  --json       one JSON object per line on standard output instead of text\n"
           "  --version    this program's version and the carried firmware's version\n"
           "  --help       this help\n"
           "\n"
           "Exit codes:\n"
           "   0  status: connected; update: updated and the new version confirmed\n"
           "   2  no device found\n"
           "   3  devices found on two or more ports\n"
           "   4  device found, but it cannot be opened or does not answer; or the\n"
           "      device list cannot be read\n"
           "   5  update: the device is up to date, nothing was written\n"
           "   6  the device did not restart into its bootloader\n"
           "   7  no bootloader port within 10 s, or several\n"
           "   8  the bootloader port could not be opened\n"
           "   9  the device did not acknowledge the erase or a block\n"
           "  10  checksum mismatch, or a missing or malformed checksum reply\n"
           "  11  the device did not come back with the carried version within 15 s\n"
           "  13  another window or tool has an update in progress on the device (its\n"
           "      port was left alone)\n"
           "  14  the image file cannot be used (nothing was sent to any device)\n"
           "  64  usage error (nothing was sent to any device)\n"
           "  70  internal error (this program carries no firmware image)\n"
           "\n"
           "Environment:\n"
           "  MERVIX_SYSROOT  look for devices under this directory's sys/ and dev/\n"
           "                  instead of /sys and /dev (simulated device)\n";
}
