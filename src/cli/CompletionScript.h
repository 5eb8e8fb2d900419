#pragma once

#include <string>

// The bash completion of mervix-update, made from the command and option
// tables: the commands, each command's options, and files after an option
// whose value is a FILE.
std::string BashCompletionScript();
