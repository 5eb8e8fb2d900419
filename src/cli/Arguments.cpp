/*
 * Turns the command line into CliArguments or names the first usage error found. ParseArguments
 * looks for an option that must stand alone, then collects the command and the options in one
 * pass, answers a request for help, and last checks the options against the command's form and
 * stores their values. Which words exist and how options restrict one another comes from the
 * command and option tables. Placement is checked after the pass because options may come before
 * the command.
 */
#include "cli/Arguments.h"

#include <vector>

#include "cli/CommandTable.h"
#include "cli/OptionTable.h"

namespace {

std::optional<std::int32_t> VersionNumber(const std::string& text) {
    // Five digits mean 99999 at most, so std::stoi cannot throw. The characters are checked first
    // because stoi would accept a sign, leading blanks or trailing text. Leading zeros pass: 007
    // gives 7.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

std::string CommandWordOf(const CommandRow* command) {
    return std::string(command->word);
}

CliArguments CommandOnly(CliCommand command) {
    CliArguments arguments;
    arguments.command = command;
    return arguments;
}

}  // namespace

std::optional<FirmwareVersion> ParseImageVersion(const std::string& text) {
    // The first dot splits, so 1.2.3 leaves "2.3" as the minor part, which VersionNumber refuses,
    // as it does the empty part of "3." or ".34".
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
    // Fills error if the caller gave one and returns nullopt, so that a check can end with "return
    // refuse(...)". word is the text at fault, other what it clashes with or belongs to.
    const auto refuse = [error](Kind kind, std::string word,
                                std::string other = {}) -> std::optional<CliArguments> {
        if (error != nullptr) *error = UsageError{kind, std::move(word), std::move(other)};
        return std::nullopt;
    };
    const OptionRow& helpRow = OptionRowOf("--help");
    // An option taken by no command (--version) stands alone, so a typo next
    // to it is not ignored.
    for (const std::string& parameter : parameters) {
        // This pass sees the raw parameters, so such an option is refused even where it would have
        // been another option's value.
        const OptionRow* row = OptionNamed(parameter);
        if (row != nullptr && row->alone && row->forms == 0) {
            if (parameters.size() > 1) return refuse(Kind::StandsAlone, parameter);
            return CommandOnly(CliCommand::Version);
        }
    }
    CliArguments arguments;
    const CommandRow* command = nullptr;
    bool help = false;
    // Each option given: its row, as typed, and its value.
    struct Given {
        const OptionRow* row;
        std::string word;
        std::string value;
    };
    std::vector<Given> given;
    // Matches the row's name and not the word as typed, so a short form counts as its long one.
    // The pointer leads into given and holds until the next push_back.
    const auto givenAs = [&given](std::string_view name) -> const Given* {
        for (const Given& option : given) {
            if (option.row->name == name) return &option;
        }
        return nullptr;
    };
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        // "--name=value" is "--name value".
        std::string word = parameter;
        std::optional<std::string> attached;
        const std::size_t equals = parameter.find('=');
        if (parameter.starts_with("--") && equals != std::string::npos) {
            // The first equals sign splits: --image=a=b has the value "a=b".
            word = parameter.substr(0, equals);
            attached = parameter.substr(equals + 1);
        }
        if (const OptionRow* row = OptionNamed(word)) {
            std::string value;
            if (row->value.empty()) {
                if (attached) return refuse(Kind::BadValue, *attached, word);
            } else {
                // An option with a value may be given once; a switch may be repeated.
                if (givenAs(row->name) != nullptr) return refuse(Kind::Repeated, word);
                if (attached)
                    value = *attached;
                else if (i + 1 < parameters.size())
                    value = parameters[++i];
                // Reached for "--image=" as well as for "--image" as the last word.
                if (value.empty()) return refuse(Kind::MissingValue, word);
            }
            // Compares row addresses, so OptionNamed and OptionRowOf must hand out the same table
            // rows, not copies.
            if (row == &helpRow) help = true;
            given.push_back({row, word, value});
        } else if (parameter == "help") {
            help = true;
        } else if (const CommandRow* named = CommandNamed(parameter)) {
            // Naming the same command twice is refused too.
            if (command != nullptr)
                return refuse(Kind::SecondCommand, parameter, CommandWordOf(command));
            command = named;
        } else if (command != nullptr && !parameter.empty() && parameter.front() != '-') {
            return refuse(Kind::ExtraWord, parameter, CommandWordOf(command));
        } else {
            return refuse(Kind::UnknownWord, parameter);
        }
    }
    // "help", "-h" and "--help" anywhere: the help on the command, if one was
    // named, else on the tool.
    if (help) {
        // Returned before the placement checks, so an option that does not fit the command does
        // not stand in the way of its help. Unknown words and missing values have been refused in
        // the loop by now.
        CliArguments helpOnly = CommandOnly(CliCommand::Help);
        helpOnly.helpTopic = command != nullptr ? command->command : CliCommand::Help;
        return helpOnly;
    }
    if (command == nullptr) return refuse(Kind::NoCommand, "");
    arguments.command = command->command;
    // An option typed anywhere can switch the command to its other form, so the form is settled
    // once all options are known.
    const CommandForm form = !command->formSwitch.empty() && givenAs(command->formSwitch)
                                 ? command->switchedForm
                                 : command->form;
    // Each option only where the table puts it, with what it needs, without
    // what it excludes, and with a value it takes.
    for (const Given& option : given) {
        if ((option.row->forms & FormBit(form)) == 0)
            return refuse(Kind::OnlyWith, option.word, FormsText(option.row->forms));
    }
    // Separate loops fix which fault is named: a misplaced option is reported before a missing
    // companion, whatever the order typed.
    for (const Given& option : given) {
        if (!option.row->needs.empty() && givenAs(option.row->needs) == nullptr)
            return refuse(Kind::OnlyWith, option.word, std::string(option.row->needs));
    }
    for (const Given& option : given) {
        // It is enough that one row of a pair names the other: the loop reaches that row whichever
        // of the two was typed first.
        if (const Given* excluded =
                option.row->excludes.empty() ? nullptr : givenAs(option.row->excludes))
            return refuse(Kind::Excludes, option.word, excluded->word);
    }
    for (const Given& option : given) {
        if (option.row->accepts != nullptr && !option.row->accepts(option.value))
            return refuse(Kind::BadValue, option.value, option.word);
        // Values are stored while later ones are still unchecked; a refusal then drops the
        // half-filled local arguments.
        if (option.row->store != nullptr) option.row->store(arguments, option.value);
    }
    return arguments;
}
