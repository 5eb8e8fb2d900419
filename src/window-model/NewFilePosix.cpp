#include "window-model/NewFile.h"

// Passes the path's bytes on unchanged; "wb" empties an existing file.
std::FILE* OpenNewFile(const std::string& path) {
    return std::fopen(path.c_str(), "wb");
}
