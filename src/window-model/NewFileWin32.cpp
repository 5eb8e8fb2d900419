#include "common/WideText.h"
#include "window-model/NewFile.h"

// Widens the path first, because _wfopen takes wide characters.
std::FILE* OpenNewFile(const std::string& path) {
    return _wfopen(WideText(path).c_str(), L"wb");
}
