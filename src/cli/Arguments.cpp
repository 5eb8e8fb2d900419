#include "cli/Arguments.h"

#include <cstdio>

#include "core/CommandLine.h"
#include "core/ExitCode.h"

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

std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters,
                                           UsageError* error) {
    using Kind = UsageError::Kind;
    const auto refuse = [error](Kind kind, std::string word,
                                std::string other = {}) -> std::optional<CliArguments> {
        if (error != nullptr) *error = UsageError{kind, std::move(word), std::move(other)};
        return std::nullopt;
    };
    // --version stands alone, so a typo next to it is not ignored.
    for (const std::string& parameter : parameters) {
        if (parameter == "--version" && parameters.size() > 1)
            return refuse(Kind::StandsAlone, parameter);
    }
    if (parameters.size() == 1 && parameters[0] == "--version") {
        return CommandOnly(CliCommand::Version);
    }
    CliArguments arguments;
    bool haveCommand = false;
    bool help = false;
    std::string commandWord;
    std::string verbosityWord;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        if (parameter == "--image" || parameter == "--image-version" || parameter == "--device" ||
            parameter == "--record" || parameter == "--log") {
            std::string& value = parameter == "--image"           ? arguments.imagePath
                                 : parameter == "--image-version" ? arguments.imageVersion
                                 : parameter == "--record"        ? arguments.recordPath
                                 : parameter == "--log"           ? arguments.logPath
                                                                  : arguments.device;
            if (!value.empty()) return refuse(Kind::Repeated, parameter);
            if (i + 1 == parameters.size() || parameters[i + 1].empty())
                return refuse(Kind::MissingValue, parameter);
            value = parameters[++i];
        } else if (parameter == "--help" || parameter == "-h" || parameter == "help") {
            help = true;
        } else if (parameter == "--json") {
            arguments.json = true;
        } else if (parameter == "--all") {
            arguments.all = true;
        } else if (parameter == "--update") {
            arguments.watchUpdate = true;

        } else if (parameter == "--downgrade" || HasDowngradeSwitch({&parameter, 1})) {
            arguments.downgrade = true;
        } else if (parameter == "--quiet" || parameter == "-q" || parameter == "--verbose" ||
                   parameter == "-v") {
            const bool quiet = parameter == "--quiet" || parameter == "-q";
            const Verbosity verbosity = quiet ? Verbosity::Quiet : Verbosity::Verbose;
            if (!verbosityWord.empty() && arguments.verbosity != verbosity)
                return refuse(Kind::Excludes, parameter, verbosityWord);
            arguments.verbosity = verbosity;
            verbosityWord = parameter;
        } else if (parameter == "status" || parameter == "update" || parameter == "verify" ||
                   parameter == "watch" || parameter == "list") {
            if (haveCommand) return refuse(Kind::SecondCommand, parameter, commandWord);
            arguments.command = parameter == "status"   ? CliCommand::Status
                                : parameter == "update" ? CliCommand::Update
                                : parameter == "verify" ? CliCommand::Verify
                                : parameter == "watch"  ? CliCommand::Watch
                                                        : CliCommand::List;
            haveCommand = true;
            commandWord = parameter;
        } else if (haveCommand && !parameter.empty() && parameter.front() != '-') {
            return refuse(Kind::ExtraWord, parameter, commandWord);
        } else {
            return refuse(Kind::UnknownWord, parameter);
        }
    }
    // "help", "-h" and "--help" anywhere: the help on the command, if one was
    // named, else on the tool.
    if (help) {
        arguments.helpTopic = haveCommand ? arguments.command : CliCommand::Help;
        arguments.command = CliCommand::Help;
        return arguments;
    }
    if (!haveCommand) return refuse(Kind::NoCommand, "");
    const CliCommand command = arguments.command;
    // One device or every device, and only where a device is chosen.
    if (arguments.all && command != CliCommand::Update && command != CliCommand::Verify)
        return refuse(Kind::OnlyWith, "--all", "update or verify");
    if (arguments.all && !arguments.device.empty())
        return refuse(Kind::Excludes, "--all", "--device");
    if (!arguments.device.empty() && (command == CliCommand::List || command == CliCommand::Watch))
        return refuse(Kind::OnlyWith, "--device", "status, update or verify");
    if (arguments.watchUpdate && command != CliCommand::Watch)
        return refuse(Kind::OnlyWith, "--update", "watch");
    // Only a watch that writes has updates to record, a version rule to
    // bend and an image to write.
    const bool watchOnly = command == CliCommand::Watch && !arguments.watchUpdate;
    if (!arguments.recordPath.empty() && (command != CliCommand::Watch || watchOnly))
        return refuse(Kind::OnlyWith, "--record", "watch --update");
    if (arguments.downgrade && watchOnly)
        return refuse(Kind::OnlyWith, "--downgrade", "watch --update");
    // An image file is for writing or comparing, and its version only with it.
    if (!arguments.imagePath.empty() &&
        (watchOnly || command == CliCommand::Status || command == CliCommand::List))
        return refuse(Kind::OnlyWith, "--image", "update, verify or watch --update");
    if (!arguments.imageVersion.empty()) {
        if (arguments.imagePath.empty())
            return refuse(Kind::OnlyWith, "--image-version", "--image");
        if (!ParseImageVersion(arguments.imageVersion))
            return refuse(Kind::BadValue, arguments.imageVersion, "--image-version");
    }
    return arguments;
}

namespace {

// "   0  meaning" for every exit code, from the one table of them; a
// meaning's further lines are indented under its first.
std::string ExitCodeLines() {
    std::string lines;
    for (const ExitCodeRow& row : ExitCodeTable()) {
        char number[8];
        std::snprintf(number, sizeof number, "%4d  ", ToInt(row.code));
        lines += row.code == ExitCode::StoppedBySignal ? std::string(" 128+n  ") : number;
        for (const char c : row.meaning)
            lines += c == '\n' ? std::string("\n      ") : std::string(1, c);
        lines += "\n";
    }
    return lines;
}

}  // namespace

std::string HelpText() {
    return std::string(UsageLine) +
           "\n"
           "\n"
           "Commands:\n"
           "  status       look for the device once, connect, print its status and whether\n"
           "               an update is offered\n"
           "  update       connect, write the carried firmware, wait up to 15 s for the\n"
           "               device to come back and confirm its version\n"
           "  verify       check that the device's flash holds the carried image without\n"
           "               writing it: restart into the bootloader, compare checksums, reset\n"
           "  watch        run until stopped, printing each device that arrives, leaves or\n"
           "               changes mode; with --update, update each one as it is plugged in\n"
           "  list         every MERVIX attached, one line each: USB port, mode, port, and\n"
           "               model and version when it answers\n"
           "\n"
           "Options:\n"
           "  --device PATH\n"
           "               status, update, verify: the device on this USB port (as list\n"
           "               shows it, for example 1-1.4); needed when several are attached\n"
           "  --all        update: every attached device that needs it, at the same time,\n"
           "               and every device waiting in its bootloader; verify: every\n"
           "               attached device at the same time\n"
           "  --update     watch: update each device as it arrives, concurrently, once per\n"
           "               plug\n"
           "  --record FILE\n"
           "               watch --update: append one line per device update to FILE (JSON\n"
           "               lines; CSV when FILE ends in .csv)\n"
           "  --downgrade  offer the update whatever the device's version (also /DOWNGRADE)\n"
           "  --image FILE\n"
           "               update: write this image file instead of the carried image;\n"
           "               verify: compare with it. Raw binary (.bin) for address 0x2000,\n"
           "               Intel HEX (.hex) or ELF (.elf); it is checked before anything is\n"
           "               sent to the device\n"
           "  --image-version X.Y\n"
           "               the image file's version; without it the version comes from a\n"
           "               \"MERVIX-FW X.Y\" marker in the image, and an image without one is\n"
           "               written only with --downgrade\n"
           "  --json       one JSON object per line on standard output instead of text\n"
           "  --log FILE   also append the JSON events and every exchange with the device\n"
           "               to FILE, each line with its UTC time; a new FILE is readable by\n"
           "               its owner only; one that cannot be written ends the run (73)\n"
           "               before any device is touched\n"
           "  -q, --quiet  print only the result and errors\n"
           "  -v, --verbose\n"
           "               also every exchange with the device, with its timing, on\n"
           "               standard error (for a support request)\n"
           "  --version    this program's version and the carried firmware's version\n"
           "  -h, --help   this help; after a command, the help on that command (also\n"
           "               \"help COMMAND\")\n"
           "\n"
           "Exit codes:\n" +
           ExitCodeLines() +
           "\n"
           "With --all the exit code is 0 only when every device ended with the image's\n"
           "version (verify: holds the image); otherwise it is the first of these that\n"
           "any device ended with:\n"
           "  70, 10, 9, 11, 8, 7, 12, 128+n, 15, 6, 13, 4, 2, 3, 5\n"
           "(a device whose flash may be incomplete first, then one left in its bootloader,\n"
           "where a transfer stopped by a signal leaves it too, then one that was not\n"
           "touched). 14 ends the run before any device is touched.\n"
           "\n"
           "Environment:\n"
           "  MERVIX_SYSROOT  look for devices under this directory's sys/ and dev/\n"
           "                  instead of /sys and /dev (simulated device)\n";
}
