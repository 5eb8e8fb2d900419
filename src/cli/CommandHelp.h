#pragma once

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandTable.h"

// "mervix-update [-q | -v] ... update [--device PATH | --all] ...": a
// command's synopsis on one line, made from the option table.
std::string Synopsis(const CommandRow& command);

// Every synopsis of the tool: one per command, then help and --version.
std::vector<std::string> Synopses();

// The synopses after "usage: ", for --help and a refused command line.
std::string UsageText();

// --help: commands, options and exit codes.
std::string HelpText();

// "<command> --help": what the command does and the options it takes.
std::string CommandHelpText(CliCommand command);
