#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/Arguments.h"

// A form of a command line: a command, or a command with the switch that
// changes what it takes ("watch --update" writes, "watch" only watches).
// The option table says which forms take each option.
enum class CommandForm { Status, Update, Verify, Watch, WatchUpdate, List };

// A set of forms, one bit each.
using FormSet = unsigned;

constexpr FormSet FormBit(CommandForm form) {
    return 1u << static_cast<unsigned>(form);
}

inline constexpr FormSet kEveryForm =
    FormBit(CommandForm::Status) | FormBit(CommandForm::Update) | FormBit(CommandForm::Verify) |
    FormBit(CommandForm::Watch) | FormBit(CommandForm::WatchUpdate) | FormBit(CommandForm::List);

struct CommandRow {
    CliCommand command;
    std::string_view word;  // as typed: "status"
    // The form without and with its switch; both the same for a command
    // without one.
    CommandForm form;
    CommandForm switchedForm;
    std::string_view formSwitch;  // "--update", or empty
    // Texts of one paragraph each, wrapped where they are shown; "{return-wait}"
    // stands for the wait for the device's return after a write.
    std::string_view summary;      // --help's entry on it
    std::string_view description;  // what its own help says it does
    std::string_view exitCodes;    // its own help's last paragraph
};

// Every command, in the order the help lists them.
std::span<const CommandRow> CommandTable();

// The row of a command word; nullptr for any other word.
const CommandRow* CommandNamed(std::string_view word);

// The row of a command that has one (not Help, not Version).
const CommandRow& CommandRowOf(CliCommand command);

// "status, update or watch --update": the forms of a set, as the words
// that make them; a command whose every form is in the set is named alone.
std::string FormsText(FormSet forms);
