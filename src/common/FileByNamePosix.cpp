/*
 * Passes the name's bytes to fopen unconverted; errno is fopen's own.
 */
#include "common/FileByName.h"

std::FILE* OpenFileByName(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}
