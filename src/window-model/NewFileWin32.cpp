#include <windows.h>

#include <string>

#include "window-model/NewFile.h"

std::FILE* OpenNewFile(const std::string& path) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        length);
    return _wfopen(wide.c_str(), L"wb");
}
