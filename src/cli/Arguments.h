#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/DeviceStatus.h"

enum class CliCommand { Status, Update, Help, Version };

struct CliArguments {
    CliCommand command = CliCommand::Help;
    bool downgrade = false;  // "--downgrade" or the window's "/DOWNGRADE"
    bool json = false;
    std::string imagePath;     // update: "--image FILE" instead of the carried image
    std::string imageVersion;  // update: "--image-version X.Y", the file's version
};

inline constexpr char UsageLine[] =
    "usage: mervix-update [--json] status|update [--downgrade] [--image FILE [--image-version "
    "X.Y]] | --version | --help";

// The parameters after the program's name. nullopt for a usage error: an
// unknown command or option, no command, or more than one.
std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters);

// "3.34": two decimal numbers of up to five digits; nullopt otherwise.
std::optional<FirmwareVersion> ParseImageVersion(const std::string& text);

// --help: commands, options and exit codes.
std::string HelpText();
