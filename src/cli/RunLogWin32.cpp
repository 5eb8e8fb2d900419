/*
 * Opens the log for appending on Windows, after refusing directories and read-only files by their
 * attributes.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "cli/RunLog.h"
#include "common/FileByName.h"
#include "common/WideText.h"

std::FILE* OpenForAppending(const std::string& path, std::string& failure) {
    const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this comparison a file that does not
    // exist yet would pass for a directory.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure = "Is a directory";
        return nullptr;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        failure = "the file is read-only";
        return nullptr;
    }
    std::FILE* file = OpenFileByName(path, "ab");
    if (file == nullptr) failure = std::strerror(errno);
    return file;
}
