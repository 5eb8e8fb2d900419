/*
 * Splits the process's own command line and converts each parameter to UTF-8.
 */
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "common/ProgramParameters.h"
#include "common/WideText.h"

std::vector<std::string> ProgramParameters(int, char**) {
    std::vector<std::string> parameters;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // On failure the caller sees an empty list, as if no parameters were given.
    if (!arguments) return parameters;
    for (int i = 1; i < count; ++i) parameters.push_back(Utf8Text(arguments[i]));
    // CommandLineToArgvW hands over one block that the caller must free.
    LocalFree(arguments);
    return parameters;
}
