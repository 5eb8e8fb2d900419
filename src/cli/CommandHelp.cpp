#include "cli/CommandHelp.h"

#include <cstdio>

#include "cli/OptionTable.h"
#include "common/TextWrap.h"
#include "core/ExitCode.h"
#include "core/UpdateWaits.h"

namespace {

constexpr std::string_view kTool = "mervix-update";
// Help entries: the option or command at two spaces, its text at fifteen.
constexpr std::size_t kTextColumn = 15;

// The text with the waits it names put in.
std::string WithWaits(std::string_view text) {
    constexpr std::string_view kReturnWait = "{return-wait}";
    std::string filled(text);
    for (std::size_t at = filled.find(kReturnWait); at != std::string::npos;
         at = filled.find(kReturnWait, at))
        filled.replace(at, kReturnWait.size(), WaitText(kReturnWaitMs));
    return filled;
}

// The text wrapped to the help's width, its first line after lead and the
// others under it.
std::string Wrapped(std::string_view text, std::string_view lead) {
    constexpr std::size_t kWidth = 79;
    const std::string wrapped = WrapText(WithWaits(text), kWidth - lead.size());
    std::string indented(lead);
    for (const char c : wrapped) {
        indented += c;
        if (c == '\n') indented += std::string(lead.size(), ' ');
    }
    return indented;
}

bool TakenBy(const OptionRow& row, CommandForm form) {
    return (row.forms & FormBit(form)) != 0;
}

std::string Spelled(const OptionRow& row) {
    if (!row.shortName.empty()) return std::string(row.shortName);
    return row.value.empty() ? std::string(row.name)
                             : std::string(row.name) + " " + std::string(row.value);
}

// The option that excludes this one and comes after it in the table: the
// synopsis shows the two as one choice.
const OptionRow* ExcludedPartner(const OptionRow& row, CommandForm form) {
    for (const OptionRow& other : OptionTable()) {
        if (other.excludes == row.name && TakenBy(other, form)) return &other;
    }
    return nullptr;
}

bool ShownWithPartner(const OptionRow& row, CommandForm form) {
    return !row.excludes.empty() && TakenBy(OptionRowOf(row.excludes), form);
}

// "[--image FILE [--image-version X.Y]]": the option, the choice it is part
// of, and within its brackets the options that go only with it.
std::string Element(const OptionRow& row, const CommandRow& command, CommandForm form) {
    std::string text = "[" + Spelled(row);
    if (const OptionRow* partner = ExcludedPartner(row, form)) text += " | " + Spelled(*partner);
    const bool switchesForm = !command.formSwitch.empty() && row.name == command.formSwitch;
    for (const OptionRow& inner : OptionTable()) {
        if (inner.needs == row.name && TakenBy(inner, form)) {
            text += " " + Element(inner, command, form);
        } else if (switchesForm && inner.needs.empty() && TakenBy(inner, command.switchedForm) &&
                   !TakenBy(inner, command.form)) {
            text += " " + Element(inner, command, command.switchedForm);
        }
    }
    return text + "]";
}

// The synopsis's pieces that start with a bracket at the given depth (the
// first piece starts wherever the text does).
std::vector<std::string_view> Pieces(std::string_view text, int depth) {
    std::vector<std::string_view> pieces;
    int at = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            if (at == depth && i > 0 && text[i - 1] == ' ') {
                pieces.push_back(text.substr(start, i - 1 - start));
                start = i;
            }
            ++at;
        } else if (text[i] == ']') {
            --at;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The synopsis broken before its brackets only, so that an option stays
// with its value, and inside a bracket only where the whole does not fit;
// the lines after the first are indented under the command.
std::string WrappedSynopsis(const std::string& synopsis, std::string_view lead) {
    constexpr std::size_t kWidth = 79;
    const std::string indent(lead.size() + kTool.size() + 1, ' ');
    std::string wrapped(lead);
    std::size_t lineLength = lead.size();
    bool lineStart = true;
    const auto place = [&](std::string_view piece) {
        if (!lineStart && lineLength + 1 + piece.size() > kWidth) {
            wrapped += "\n" + indent;
            lineLength = indent.size();
            lineStart = true;
        }
        if (!lineStart) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += piece;
        lineLength += piece.size();
        lineStart = false;
    };
    for (const std::string_view piece : Pieces(synopsis, 0)) {
        if (indent.size() + piece.size() <= kWidth) {
            place(piece);
            continue;
        }
        for (const std::string_view inner : Pieces(piece, 1)) place(inner);
    }
    return wrapped;
}

// "  --device PATH" and its text, at the text column or under it.
std::string Entry(const std::string& head, const std::string& text) {
    std::string lead = "  " + head;
    if (lead.size() + 1 < kTextColumn)
        lead.resize(kTextColumn, ' ');
    else
        lead = lead + "\n" + std::string(kTextColumn, ' ');
    const std::size_t lastLine = lead.rfind('\n');
    const std::string firstLines =
        lastLine == std::string::npos ? "" : lead.substr(0, lastLine + 1);
    return firstLines + Wrapped(text, lead.substr(lastLine + 1)) + "\n";
}

std::string OptionHead(const OptionRow& row) {
    std::string head = row.shortName.empty() ? "" : std::string(row.shortName) + ", ";
    head += row.name;
    if (!row.value.empty()) head += " " + std::string(row.value);
    return head;
}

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

// "70, 10, ..., 5": the ends of several devices, most serious first.
std::string FailureRankingText() {
    std::string text;
    for (const ExitCode code : FailurePriority()) {
        if (!text.empty()) text += ", ";
        text += code == ExitCode::StoppedBySignal ? "128+n" : std::to_string(ToInt(code));
    }
    return text;
}

}  // namespace

std::string Synopsis(const CommandRow& command) {
    std::string synopsis(kTool);
    for (const OptionRow& row : OptionTable()) {
        if (TakenByEveryCommand(row) && !row.alone && !ShownWithPartner(row, command.form))
            synopsis += " " + Element(row, command, command.form);
    }
    synopsis += " " + std::string(command.word);
    for (const OptionRow& row : OptionTable()) {
        if (TakenBy(row, command.form) && !TakenByEveryCommand(row) && !row.alone &&
            row.needs.empty() && !ShownWithPartner(row, command.form))
            synopsis += " " + Element(row, command, command.form);
    }
    return synopsis;
}

std::vector<std::string> Synopses() {
    std::vector<std::string> synopses;
    for (const CommandRow& command : CommandTable()) synopses.push_back(Synopsis(command));
    synopses.push_back(std::string(kTool) + " help [COMMAND]");
    for (const OptionRow& row : OptionTable()) {
        if (row.alone && row.forms == 0)
            synopses.push_back(std::string(kTool) + " " + Spelled(row));
    }
    return synopses;
}

std::string UsageText() {
    std::string text;
    std::string_view lead = "usage: ";
    for (const std::string& synopsis : Synopses()) {
        text += WrappedSynopsis(synopsis, lead) + "\n";
        lead = "       ";
    }
    return text;
}

std::string HelpText() {
    std::string text = UsageText() + "\nCommands:\n";
    for (const CommandRow& command : CommandTable())
        text += Entry(std::string(command.word), std::string(command.summary));
    text += "\nOptions:\n";
    for (const OptionRow& row : OptionTable()) {
        // An option some commands take says which.
        const bool everywhere = TakenByEveryCommand(row) || row.forms == 0;
        text += Entry(OptionHead(row), everywhere
                                           ? std::string(row.help)
                                           : FormsText(row.forms) + ": " + std::string(row.help));
    }
    return text + "\nExit codes:\n" + ExitCodeLines() + "\n" +
           Wrapped(
               "With --all the exit code is 0 only when every device ended with the "
               "image's version (verify: holds the image); otherwise it is the first of "
               "these that any device ended with:",
               "") +
           "\n" + Wrapped(FailureRankingText(), "  ") + "\n" +
           Wrapped(
               "(a device whose flash may be incomplete first, then one left in its "
               "bootloader, where a transfer stopped by a signal leaves it too, then one "
               "that was not touched). " +
                   std::to_string(ToInt(ExitCode::ImageRejected)) +
                   " ends the run before any device is touched.",
               "") +
           "\n"
           "\n"
           "Environment:\n"
           "  MERVIX_SYSROOT  look for devices under this directory's sys/ and dev/\n"
           "                  instead of /sys and /dev (simulated device)\n";
}

std::string CommandHelpText(CliCommand command) {
    if (command == CliCommand::Help || command == CliCommand::Version) return HelpText();
    const CommandRow& row = CommandRowOf(command);
    std::string text =
        WrappedSynopsis(Synopsis(row), "usage: ") + "\n\n" + Wrapped(row.description, "") + "\n\n";
    for (const OptionRow& option : OptionTable()) {
        if (TakenByCommand(option, row)) {
            // An option only the switched form takes says so.
            const bool switchedOnly = !TakenBy(option, row.form);
            text += Entry(OptionHead(option), switchedOnly ? "with " + std::string(row.formSwitch) +
                                                                 ": " + std::string(option.help)
                                                           : std::string(option.help));
        }
    }
    return text + "\n" + Wrapped(row.exitCodes, "") + "\n";
}
