/*
 * Copies argv from index 1; an argc below 1 gives an empty list.
 */
#include "common/ProgramParameters.h"

std::vector<std::string> ProgramParameters(int argc, char** argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}
