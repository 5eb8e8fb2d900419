/*
 * Widens the mode as well as the name, since _wfopen takes both as wide strings.
 */
#include "common/FileByName.h"
#include "common/WideText.h"

std::FILE* OpenFileByName(const std::string& path, const char* mode) {
    return _wfopen(WideText(path).c_str(), WideText(mode).c_str());
}
