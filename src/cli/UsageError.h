#pragma once

#include <string>

// Why a command line was refused, naming the word at fault.
struct UsageError {
    enum class Kind {
        NoCommand,      // only options, no command
        UnknownWord,    // neither a command nor an option
        ExtraWord,      // a word after the command that is no option
        SecondCommand,  // a command after the command (other: the first)
        MissingValue,   // an option without the value it takes
        Repeated,       // an option given twice
        BadValue,       // a value its option does not take (other: the option)
        OnlyWith,       // an option out of its place (other: what it needs)
        Excludes,       // two options that cannot go together (other: the first)
        StandsAlone,    // an option that takes no company
    };
    Kind kind = Kind::NoCommand;
    std::string word;   // as given
    std::string other;  // the word it clashes with or needs
};

// One line for standard error without the program's name: what is wrong,
// and for a mistyped word the nearest command or option.
std::string UsageErrorText(const UsageError& error);
