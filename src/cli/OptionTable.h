#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/Arguments.h"
#include "cli/CommandTable.h"

// One option of the tool: the parser, --help, each command's help, the
// synopses and the bash completion are all made from these rows, so an
// option is added by adding its row.
struct OptionRow {
    std::string_view name = {};       // "--device"
    std::string_view shortName = {};  // "-q", or empty
    std::string_view value = {};      // "PATH" for "--device PATH"; empty for a switch
    FormSet forms = 0;                // the command forms that take it
    // Taken with no command at all: the tool's own options.
    bool alone = false;
    // The option it goes only with ("--image-version" with "--image"), and
    // the one it cannot go with ("--all" and "--device"); empty for none.
    std::string_view needs = {};
    std::string_view excludes = {};
    std::string_view help = {};  // one paragraph, wrapped where it is shown
    // Stores the option in the arguments; value: as given, empty for a
    // switch. nullptr for the options the parser handles itself (--help,
    // --version).
    void (*store)(CliArguments& arguments, const std::string& value) = nullptr;
    // Whether a value is one the option takes; nullptr: any non-empty one.
    bool (*accepts)(const std::string& value) = nullptr;
};

// Every option, in the order the help and the synopses list them.
std::span<const OptionRow> OptionTable();

// The row of an option as typed: its name, its short name, or the window's
// spelling /DOWNGRADE in any case. nullptr for any other word.
const OptionRow* OptionNamed(std::string_view word);

// The row of an option by its name; the table must hold it.
const OptionRow& OptionRowOf(std::string_view name);

// Whether a command takes the option in any of its forms.
bool TakenByCommand(const OptionRow& row, const CommandRow& command);

// Whether every command takes the option: the synopses put it before the
// command.
bool TakenByEveryCommand(const OptionRow& row);
