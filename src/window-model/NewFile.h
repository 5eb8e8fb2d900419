#pragma once

#include <cstdio>
#include <string>

// Opens path (UTF-8 on Windows, the system's own bytes elsewhere) for
// writing in binary, replacing a file of that name; nullptr with errno set
// when the system refuses. Plain C streams keep the locale machinery of the
// C++ streams out of the static Windows executable.
std::FILE* OpenNewFile(const std::string& path);
