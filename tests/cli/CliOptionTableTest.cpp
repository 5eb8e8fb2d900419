// The option table is the one place an option is spelled: --help, every
// command's help, the bash completion and the manual page's synopses name
// each option exactly where the table puts it. The texts are read as a user
// meets them (the tool's output, the installed completion run by bash, the
// manual page's source), not from the functions that make them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ToolProcess.h"
#include "cli/CommandHelp.h"
#include "cli/CommandTable.h"
#include "cli/OptionTable.h"

namespace {

using Names = std::set<std::string>;

// Every option spelled in a text: "--word" or "-x" after a space, a bracket,
// a bar or a comma (so "mervix-update" is no option).
Names OptionsIn(const std::string& text) {
    static const std::regex option(R"((?:^|[\s\[|,(])(--?[a-zA-Z][-a-zA-Z]*))");
    Names names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The names a row is spelled by.
Names SpellingsOf(const OptionRow& row) {
    Names names{std::string(row.name)};
    if (!row.shortName.empty()) names.insert(std::string(row.shortName));
    return names;
}

Names Union(const Names& a, const Names& b) {
    Names both = a;
    both.insert(b.begin(), b.end());
    return both;
}

// What the table says a command takes: every spelling in a help's list,
// long names in the completion; a synopsis shows the short spelling where
// there is one and leaves out --help, which has a synopsis of its own.
enum class Shown { InList, InCompletion, InSynopsis };

Names TakenBy(const CommandRow& command, Shown shown) {
    Names names;
    for (const OptionRow& row : OptionTable()) {
        if (!TakenByCommand(row, command)) continue;
        switch (shown) {
            case Shown::InList:
                names = Union(names, SpellingsOf(row));
                break;
            case Shown::InCompletion:
                names.insert(std::string(row.name));
                break;
            case Shown::InSynopsis:
                if (!row.alone)
                    names.insert(std::string(row.shortName.empty() ? row.name : row.shortName));
                break;
        }
    }
    return names;
}

Names TakenBeforeAnyCommand() {
    Names names;
    for (const OptionRow& row : OptionTable()) {
        if (row.alone || TakenByEveryCommand(row)) names.insert(std::string(row.name));
    }
    return names;
}

// The lines of a help text from "usage: " to the first empty line, each
// synopsis on one line with its continuation lines joined.
std::vector<std::string> UsageSynopses(const std::string& help) {
    std::vector<std::string> synopses;
    for (const std::string& line : Lines(help)) {
        if (line.empty()) break;
        const std::size_t start = line.find_first_not_of(' ');
        std::string text = line.substr(start);
        if (text.starts_with("usage: ")) text = text.substr(7);
        if (text.starts_with("mervix-update "))
            synopses.push_back(text);
        else if (!synopses.empty())
            synopses.back() += " " + text;
    }
    return synopses;
}

// The word of the command a synopsis is of, found after its options.
std::string CommandOfSynopsis(const std::string& synopsis) {
    for (const CommandRow& command : CommandTable()) {
        if (synopsis.find("] " + std::string(command.word)) != std::string::npos) {
            return std::string(command.word);
        }
    }
    return {};
}

// The option entries of a help text's option list: the options its head
// names, and its text (joined).
struct HelpEntry {
    Names names;
    std::string text;
};

std::vector<HelpEntry> OptionEntries(const std::string& help, bool afterHeading) {
    std::vector<HelpEntry> entries;
    bool inList = !afterHeading;
    for (const std::string& line : Lines(help)) {
        if (afterHeading && line == "Options:") {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (afterHeading && line.empty() && !entries.empty()) break;
        if (line.starts_with("  -")) {
            const std::size_t headEnd = line.find("  ", 2);
            HelpEntry entry;
            entry.names =
                OptionsIn(" " + line.substr(2, headEnd == std::string::npos ? std::string::npos
                                                                            : headEnd - 2));
            if (headEnd != std::string::npos)
                entry.text = line.substr(line.find_first_not_of(' ', headEnd));
            entries.push_back(entry);
        } else if (line.starts_with("    ") && !entries.empty()) {
            const std::string text = line.substr(line.find_first_not_of(' '));
            entries.back().text += (entries.back().text.empty() ? "" : " ") + text;
        }
    }
    return entries;
}

// "status, update or watch --update: ..." back to the forms it names.
FormSet FormsNamedAtTheStart(const std::string& text) {
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos) return 0;
    std::string names = std::regex_replace(text.substr(0, colon), std::regex(",| or "), "|");
    FormSet forms = 0;
    std::stringstream split(names);
    for (std::string name; std::getline(split, name, '|');) {
        name = std::regex_replace(name, std::regex("^ +| +$"), "");
        bool known = false;
        for (const CommandRow& command : CommandTable()) {
            if (name == command.word) {
                forms |= FormBit(command.form) | FormBit(command.switchedForm);
                known = true;
            } else if (name == std::string(command.word) + " " + std::string(command.formSwitch)) {
                forms |= FormBit(command.switchedForm);
                known = true;
            }
        }
        if (!known) return 0;
    }
    return forms;
}

TEST(CliOptionTable, ToolHelpListsEachOptionOnceWithTheCommandsThatTakeIt) {
    const ToolRun run = RunTool({"--help"}, "");
    ASSERT_EQ(run.exitCode, 0);
    std::map<std::string, int> listed;
    for (const HelpEntry& entry : OptionEntries(run.out, true)) {
        ASSERT_FALSE(entry.names.empty()) << entry.text;
        const OptionRow* row = OptionNamed(*entry.names.rbegin());
        ASSERT_NE(row, nullptr) << *entry.names.rbegin();
        EXPECT_EQ(entry.names, SpellingsOf(*row));
        ++listed[std::string(row->name)];
        // An option some commands take names them; one that all take, none.
        const bool everywhere = TakenByEveryCommand(*row) || row->forms == 0;
        EXPECT_EQ(FormsNamedAtTheStart(entry.text), everywhere ? 0 : row->forms)
            << row->name << ": " << entry.text;
    }
    for (const OptionRow& row : OptionTable())
        EXPECT_EQ(listed[std::string(row.name)], 1) << row.name;
    EXPECT_EQ(listed.size(), OptionTable().size());

    // The usage: one synopsis per command with exactly its options, then
    // help and --version.
    const std::vector<std::string> synopses = UsageSynopses(run.out);
    ASSERT_EQ(synopses.size(), CommandTable().size() + 2) << run.out;
    for (std::size_t i = 0; i < CommandTable().size(); ++i) {
        const CommandRow& command = CommandTable()[i];
        EXPECT_EQ(CommandOfSynopsis(synopses[i]), command.word) << synopses[i];
        EXPECT_EQ(OptionsIn(synopses[i]), TakenBy(command, Shown::InSynopsis)) << synopses[i];
    }
    EXPECT_EQ(OptionsIn(synopses[CommandTable().size()]), Names{});
    EXPECT_EQ(OptionsIn(synopses.back()), Names{"--version"});
}

TEST(CliOptionTable, EachCommandsHelpListsExactlyTheOptionsItTakes) {
    for (const CommandRow& command : CommandTable()) {
        const std::string word(command.word);
        const ToolRun run = RunTool({word, "--help"}, "");
        ASSERT_EQ(run.exitCode, 0) << word;
        const std::vector<std::string> synopses = UsageSynopses(run.out);
        ASSERT_EQ(synopses.size(), 1u) << run.out;
        EXPECT_EQ(CommandOfSynopsis(synopses[0]), word);
        EXPECT_EQ(OptionsIn(synopses[0]), TakenBy(command, Shown::InSynopsis)) << synopses[0];
        Names listed;
        for (const HelpEntry& entry : OptionEntries(run.out, false)) {
            for (const std::string& name : entry.names)
                EXPECT_TRUE(listed.insert(name).second) << word << " lists " << name << " twice";
        }
        EXPECT_EQ(listed, TakenBy(command, Shown::InList)) << run.out;
        // "help COMMAND" is the same help.
        EXPECT_EQ(RunTool({"help", word}, "").out, run.out);
    }
}

// What the completion offers after the words typed so far, as bash runs it.
Names Completion(const std::vector<std::string>& typed) {
    std::string words = "mervix-update";
    for (const std::string& word : typed) words += " '" + word + "'";
    const std::string script = "source '" MERVIX_COMPLETION_FILE "' && COMP_WORDS=(" + words +
                               ") && COMP_CWORD=" + std::to_string(typed.size()) +
                               "; _mervix_update; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string quoted = std::regex_replace(script, std::regex("'"), "'\\''");
    std::FILE* pipe = popen(("bash -c '" + quoted + "'").c_str(), "r");
    Names offered;
    if (pipe == nullptr) return offered;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string word(line);
        while (!word.empty() && word.back() == '\n') word.pop_back();
        if (!word.empty()) offered.insert(word);
    }
    pclose(pipe);
    return offered;
}

TEST(CliOptionTable, CompletionOffersEachCommandItsOwnOptions) {
    Names beforeCommand = TakenBeforeAnyCommand();
    Names commands;
    for (const CommandRow& command : CommandTable()) commands.insert(std::string(command.word));
    EXPECT_EQ(Completion({""}), Union(Union(beforeCommand, commands), Names{"help"}));
    EXPECT_EQ(Completion({"help", ""}), commands);
    for (const CommandRow& command : CommandTable()) {
        const std::string word(command.word);
        EXPECT_EQ(Completion({word, ""}), TakenBy(command, Shown::InCompletion)) << word;
        // Options before the command count for nothing.
        EXPECT_EQ(Completion({"--json", word, "--"}), TakenBy(command, Shown::InCompletion))
            << word;
    }
    // After an option's value nothing but files, and only for FILE values.
    for (const OptionRow& row : OptionTable()) {
        if (row.value.empty()) continue;
        const Names offered = Completion({"update", std::string(row.name), MERVIX_COMPLETION_FILE});
        EXPECT_EQ(offered, row.value == "FILE" ? Names{MERVIX_COMPLETION_FILE} : Names{})
            << row.name;
    }
}

// The roff of the manual page's SYNOPSIS as text: each synopsis (up to a .br)
// on one line, the fonts dropped, "\-" as "-".
std::vector<std::string> ManualSynopses() {
    std::ifstream page(MERVIX_MANUAL_PAGE);
    std::vector<std::string> synopses;
    std::string current;
    bool inSynopsis = false;
    const auto arguments = [](const std::string& line) {
        std::vector<std::string> words;
        std::size_t at = line.find(' ');
        while (at != std::string::npos && at < line.size()) {
            at = line.find_first_not_of(' ', at);
            if (at == std::string::npos) break;
            if (line[at] == '"') {
                const std::size_t end = line.find('"', at + 1);
                words.push_back(line.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                const std::size_t end = line.find(' ', at);
                words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
                at = end;
            }
        }
        return words;
    };
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) {
            if (inSynopsis) break;
            inSynopsis = line == ".SH SYNOPSIS";
            continue;
        }
        if (!inSynopsis) continue;
        if (line == ".br") {
            synopses.push_back(current);
            current.clear();
            continue;
        }
        std::string text;
        if (line.starts_with(".")) {
            const std::string macro = line.substr(0, line.find(' '));
            const std::vector<std::string> words = arguments(line);
            const bool alternating = macro.size() == 3;  // .BR, .RB, .IR, ...
            for (std::size_t i = 0; i < words.size(); ++i)
                text += (i > 0 && !alternating ? " " : "") + words[i];
        } else {
            text = line;
        }
        text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
        current += (current.empty() ? "" : " ") + text;
    }
    if (!current.empty()) synopses.push_back(current);
    return synopses;
}

TEST(CliOptionTable, ManualPageSynopsesAreTheTables) {
    const std::vector<std::string> synopses = ManualSynopses();
    ASSERT_EQ(synopses.size(), CommandTable().size() + 2);
    for (std::size_t i = 0; i < CommandTable().size(); ++i) {
        const CommandRow& command = CommandTable()[i];
        EXPECT_EQ(OptionsIn(synopses[i]), TakenBy(command, Shown::InSynopsis)) << synopses[i];
    }
    // Word for word what the tool's own usage says.
    EXPECT_EQ(synopses, Synopses());
}

}  // namespace
