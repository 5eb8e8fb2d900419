/*
 * Turns a refused command line into one sentence chosen by the kind of error. The words at fault
 * are quoted with control characters escaped. For unknown and extra words the command and option
 * tables are joined into one candidate list, and the nearest entry is offered as a suggestion.
 */
#include "cli/UsageError.h"

#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/OptionTable.h"
#include "cli/Suggest.h"

namespace {

// A word as typed, quoted, with control characters shown as escapes: what
// was typed may come from a script, and the terminal must not act on it.
std::string Quoted(std::string_view word) {
    std::string text = "'";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned byte matters: as a signed char, UTF-8 bytes from 0x80 up would be negative
        // and count as below 0x20. A tab comes out as \x09.
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "'";
}

// A leading slash counts too, so a word such as "/all" is called an unknown option and not a
// command.
bool LooksLikeOption(std::string_view word) {
    return !word.empty() && (word.front() == '-' || word.front() == '/');
}

// The nearest known word, looking first among words of the same kind.
std::string Suggestion(std::string_view word) {
    std::vector<std::string_view> candidates;
    const bool option = LooksLikeOption(word);
    const auto add = [&candidates](std::span<const std::string_view> words) {
        candidates.insert(candidates.end(), words.begin(), words.end());
    };
    std::vector<std::string_view> commands{"help"};
    for (const CommandRow& row : CommandTable()) commands.push_back(row.word);
    std::vector<std::string_view> options;
    for (const OptionRow& row : OptionTable()) {
        options.push_back(row.name);
        if (!row.shortName.empty()) options.push_back(row.shortName);
    }
    // Both kinds share one list, and the order only settles ties, which NearestWord gives to the
    // earlier candidate. A strictly closer word of the other kind still wins.
    add(option ? options : commands);
    add(option ? commands : options);
    const std::string_view nearest = NearestWord(word, candidates);
    // An empty result adds nothing, so callers can append the suggestion unconditionally.
    return nearest.empty() ? std::string() : "; did you mean " + Quoted(nearest) + "?";
}

std::string CommandList() {
    std::string list;
    for (const CommandRow& row : CommandTable()) {
        if (!list.empty()) list += ", ";
        list += row.word;
    }
    return list;
}

}  // namespace

std::string UsageErrorText(const UsageError& error) {
    const std::string word = Quoted(error.word);
    const std::string other = Quoted(error.other);
    switch (error.kind) {
        case UsageError::Kind::NoCommand:
            return "no command given (" + CommandList() + ")";
        case UsageError::Kind::UnknownWord:
            return std::string(LooksLikeOption(error.word) ? "unknown option "
                                                           : "unknown command ") +
                   word + Suggestion(error.word);
        // Here other is the word that came before, not an option it clashes with.
        case UsageError::Kind::ExtraWord:
            return "unexpected " + word + " after " + other + Suggestion(error.word);
        case UsageError::Kind::SecondCommand:
            return "one command at a time: " + other + " and " + word;
        case UsageError::Kind::MissingValue:
            return word + " needs a value after it";
        case UsageError::Kind::Repeated:
            return word + " given twice";
        case UsageError::Kind::BadValue:
            return other + " does not take " + word;
        case UsageError::Kind::OnlyWith:
            return word + " goes only with " + other;
        case UsageError::Kind::Excludes:
            return other + " and " + word + " exclude each other";
        case UsageError::Kind::StandsAlone:
            return word + " stands alone";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new Kind is not handled above.
    return word;
}
