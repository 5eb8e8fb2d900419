/*
 * Accepts the slash form in any letter case, the double-dash form only in lower case.
 */
#include "core/CommandLine.h"

#include <algorithm>

#include "common/TextConvert.h"

bool HasDowngradeSwitch(std::span<const std::string> parameters) {
    return std::ranges::any_of(parameters, [](const std::string& parameter) {
        return UpperCaseText(parameter) == "/DOWNGRADE" || parameter == "--downgrade";
    });
}
