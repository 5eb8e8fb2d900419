#pragma once

#include <span>
#include <string>

// True when one of the parameters (the program's own path excluded), upper-
// cased, is exactly "/DOWNGRADE", or is "--downgrade" as command-line tools
// spell it. Parameters are UTF-8.
bool HasDowngradeSwitch(std::span<const std::string> parameters);
