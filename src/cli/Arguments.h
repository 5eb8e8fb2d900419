#pragma once

#include <optional>
#include <span>
#include <string>

enum class CliCommand { Status, Update, Help, Version };

struct CliArguments {
    CliCommand command = CliCommand::Help;
    bool downgrade = false;  // "--downgrade" or the window's "/DOWNGRADE"
    bool json = false;
};

inline constexpr char UsageLine[] =
    "usage: mervix-update [--json] status|update [--downgrade] | --version | --help";

// The parameters after the program's name. nullopt for a usage error: an
// unknown command or option, no command, or more than one.
std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters);

// --help: commands, options and exit codes.
std::string HelpText();
