/*
 * Builds one bash script as text by walking the option and command tables, so the words it offers
 * follow those tables. The first passes sort the names into lists, and Joined turns each list into
 * a case pattern or a word list. The script then decides in order: the previous word, the options
 * and command already typed, and last the words that fit.
 */
#include "cli/CompletionScript.h"

#include <vector>

#include "cli/CommandTable.h"
#include "cli/OptionTable.h"

namespace {

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
    std::string text;
    for (const std::string& word : words) {
        // The separator goes in front of every word but the first: "a" and "b" with " | " give "a
        // | b", with nothing trailing that would spoil a case pattern.
        if (!text.empty()) text += between;
        text += word;
    }
    return text;
}

}  // namespace

std::string BashCompletionScript() {
    std::vector<std::string> fileOptions;
    std::vector<std::string> otherValueOptions;
    for (const OptionRow& row : OptionTable()) {
        if (row.value == "FILE")
            fileOptions.emplace_back(row.name);
        else if (!row.value.empty())
            otherValueOptions.emplace_back(row.name);
    }
    std::vector<std::string> commands;
    for (const CommandRow& row : CommandTable()) commands.emplace_back(row.word);
    std::vector<std::string> standAlone;
    // Before a command is typed, the commands, help, the options marked alone and those every
    // command takes are offered.
    std::vector<std::string> beforeCommand = commands;
    beforeCommand.emplace_back("help");
    for (const OptionRow& row : OptionTable()) {
        if (row.alone && row.forms == 0) standAlone.emplace_back(row.name);
        if (row.alone || TakenByEveryCommand(row)) beforeCommand.emplace_back(row.name);
    }

    std::string script =
        "# bash completion for mervix-update, made from its option table\n"
        "_mervix_update() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    local prev=\"\"\n"
        "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    case $prev in\n";
    // An empty list would leave a branch with a bare ")", which bash rejects as a syntax error, so
    // the branch is left out.
    if (!fileOptions.empty()) {
        script += "    " + Joined(fileOptions, " | ") +
                  ")\n"
                  "        # shellcheck disable=SC2207\n"
                  "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                  "        return 0\n"
                  "        ;;\n";
    }
    if (!otherValueOptions.empty())
        script += "    " + Joined(otherValueOptions, " | ") + ") return 0 ;;\n";
    // The slice leaves out the program's name and the word being typed: with the cursor on word 3
    // it covers words 1 and 2. The -z test keeps the first command found.
    script +=
        "    esac\n"
        "    local command=\"\" word\n"
        "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
        "        case $word in\n"
        "        " +
        Joined(commands, " | ") + " | help) [ -z \"$command\" ] && command=$word ;;\n";
    if (!standAlone.empty()) script += "        " + Joined(standAlone, " | ") + ") return 0 ;;\n";
    script +=
        "        esac\n"
        "    done\n"
        "    local words\n"
        "    case $command in\n"
        "    \"\") words=\"" +
        Joined(beforeCommand, " ") + "\" ;;\n";
    // One branch for each command, holding just the options TakenByCommand grants it.
    for (const CommandRow& command : CommandTable()) {
        std::vector<std::string> names;
        for (const OptionRow& row : OptionTable()) {
            if (TakenByCommand(row, command)) names.emplace_back(row.name);
        }
        script +=
            "    " + std::string(command.word) + ") words=\"" + Joined(names, " ") + "\" ;;\n";
    }
    script += "    help) words=\"" + Joined(commands, " ") +
              "\" ;;\n"
              "    esac\n"
              "    # shellcheck disable=SC2207\n"
              "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
              "}\n"
              "complete -F _mervix_update mervix-update\n";
    return script;
}
