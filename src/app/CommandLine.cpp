/*
 * Compares each upper-cased parameter as a whole, so "/downgrade" counts but "/downgrade=1" does
 * not.
 */
#include "app/CommandLine.h"

#include "common/TextConvert.h"

bool HasDowngradeSwitch(std::span<const std::string> parameters) {
    bool found = false;
    for (const auto& parameter : parameters) {
        if (UpperCaseText(parameter) == "/DOWNGRADE") found = true;
    }
    return found;
}
