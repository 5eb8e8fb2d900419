#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The updater's texts, file names included, are UTF-8. Windows opens a file
// by that name only through its wide calls: the narrow ones read the name in
// the ANSI code page, which loses "Prüfstand Ω" on most systems. Elsewhere
// the name's bytes are the file's name as they stand.

// Opens path with a C library mode ("rb", "ab", "wb"); nullptr with errno set
// when the system refuses. Plain C streams keep the locale machinery of the
// C++ streams out of the static Windows window.
std::FILE* OpenFileByName(const std::string& path, const char* mode);

// The path for the std::filesystem calls and the C++ streams: UTF-8 converted
// to UTF-16 on Windows, the bytes unchanged elsewhere.
inline std::filesystem::path PathByName(std::string_view path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}
