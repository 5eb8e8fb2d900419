#pragma once

#include <string>
#include <vector>

// The parameters after the program's own name, as UTF-8. On Windows they are
// read from the UTF-16 command line, whatever argc and argv hold: main's argv
// is in the ANSI code page, which turns a file name such as "Prüfstand Ω"
// into another name, and a window's entry point has none (it passes 0 and
// nullptr). Elsewhere they are argv's bytes as given.
std::vector<std::string> ProgramParameters(int argc, char** argv);
