/*
 * Holds the tool's commands as one constant table and answers questions about it by scanning the
 * rows from first to last. A typed word or a command value leads to its row, and a set of forms is
 * turned back into the words that select them. The table is never modified and there is no other
 * state, so the functions can be called in any order.
 */
#include "cli/CommandTable.h"

#include <cstdlib>
#include <vector>

namespace {

// Rows are filled by position: the last four fields are all string views, so swapping two texts
// still compiles. A command without a switch repeats its form and leaves the switch empty.
// "{return-wait}" stays in the texts as written; no function here replaces it.
constexpr CommandRow kCommands[] = {
    {CliCommand::Status, "status", CommandForm::Status, CommandForm::Status, "",
     "look for the device once, connect, print its status and whether an update is offered",
     "Looks for the device once, connects, and prints its status as the window's status bar "
     "shows it (\"MERVIX-3G v3.30 on /dev/ttyACM0 - connected\") and, when connected, whether "
     "an update is offered.",
     "Exit code 0 when connected; see mervix-update --help for the others."},
    {CliCommand::Update, "update", CommandForm::Update, CommandForm::Update, "",
     "connect, write the carried firmware, wait up to {return-wait} for the device to come back "
     "and "
     "confirm its version",
     "Connects to the device and, when its firmware is older than the carried image, restarts "
     "it into its bootloader, writes the image, compares the checksums and resets it; then "
     "waits up to {return-wait} for the device to come back and checks that it reports the new "
     "version.",
     "Exit code 0 when the device came back with the new version; see mervix-update --help for "
     "the others."},
    {CliCommand::Verify, "verify", CommandForm::Verify, CommandForm::Verify, "",
     "check that the device's flash holds the carried image without writing it: restart into "
     "the bootloader, compare checksums, reset",
     "Checks that the device's flash holds the carried image (or the image file) without "
     "writing it: restarts the device into its bootloader (a device waiting there already is "
     "not asked), compares the device's checksum over the image's length with the image's, and "
     "resets the device; after a restart it asked for, waits up to {return-wait} for the device to "
     "come "
     "back. The image's version plays no part.",
     "Exit code 0 when the flash holds the image, 15 when it differs; see mervix-update --help "
     "for the others."},
    {CliCommand::Watch, "watch", CommandForm::Watch, CommandForm::WatchUpdate, "--update",
     "run until stopped, printing each device that arrives, leaves or changes mode; with "
     "--update, update each one as it is plugged in",
     "Runs until Ctrl-C, SIGTERM or SIGHUP and prints one line for each device that arrives, "
     "leaves or changes mode, starting with its USB port. With --update, each device is updated "
     "as it is plugged in, several at once: once per plug (a device is written again only after "
     "it was unplugged), a device waiting in its bootloader is repaired once, and an up-to-date "
     "one is recorded as such. A stop lets running updates end at a safe point, then prints a "
     "summary.",
     "Exit code 0 when no update failed, else the most serious end as update --all ranks them; "
     "see mervix-update --help."},
    {CliCommand::List, "list", CommandForm::List, CommandForm::List, "",
     "every MERVIX attached, one line each: USB port, mode, port, and model and version when "
     "it answers",
     "Prints every MERVIX attached, one line each: its USB port, its mode (application or "
     "bootloader), its port, and its model and version when it answers.",
     "Exit code 0, or 2 when no device is attached."},
};

}  // namespace

// The span refers to the static array itself, so it stays valid for the whole run.
std::span<const CommandRow> CommandTable() {
    return kCommands;
}

// The match is exact and case-sensitive: "Status" or "stat" gives nullptr, so callers must check
// the result before using it.
const CommandRow* CommandNamed(std::string_view word) {
    for (const CommandRow& row : kCommands) {
        if (row.word == word) return &row;
    }
    return nullptr;
}

const CommandRow& CommandRowOf(CliCommand command) {
    for (const CommandRow& row : kCommands) {
        if (row.command == command) return row;
    }
    // A reference cannot express "no row", so a command value without one ends the program. A new
    // command needs its row before it is passed here.
    std::abort();
}

std::string FormsText(FormSet forms) {
    std::vector<std::string> names;
    for (const CommandRow& row : kCommands) {
        // The plain form's bit is enough for the bare word, whether or not the switched form is in
        // the set too.
        const bool plain = (forms & FormBit(row.form)) != 0;
        const bool switched = (forms & FormBit(row.switchedForm)) != 0;
        if (plain) {
            // For a command without a switch both tests read the same bit, so it always ends here
            // and never reaches the branch that appends a switch.
            names.emplace_back(row.word);
        } else if (switched) {
            names.push_back(std::string(row.word) + " " + std::string(row.formSwitch));
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 adds ", " and i = 2 adds " or "; with two, only " or " is used.
        // An empty set gives an empty text.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}
