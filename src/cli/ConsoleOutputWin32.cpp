#include <io.h>
#include <windows.h>

#include <string>

#include "cli/ConsoleOutput.h"
#include "common/WideText.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The console behind stream, or nullptr when it goes to a file, a pipe or NUL.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

}  // namespace

void WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        return;
    }
    // Whatever the C library still holds goes first.
    std::fflush(stream);
    // Invalid sequences become U+FFFD; the texts from outside arrive escaped anyway.
    const std::wstring wide = WideText(text);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, next, left, &written, nullptr) || written == 0) return;
        next += written;
        left -= written;
    }
}

ConsoleSession::ConsoleSession() {
    // The board of update --all moves the cursor with escape sequences, which
    // a console follows only in virtual-terminal mode (Windows 10 on).
    // Without it, and when standard error is no console, progress goes one
    // line per step.
    const HANDLE err = ConsoleOf(stderr);
    DWORD mode = 0;
    if (err == nullptr || !GetConsoleMode(err, &mode)) return;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        errIsTerminal_ = true;
        return;
    }
    if (SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        savedErrMode_ = mode;
        errModeChanged_ = true;
        errIsTerminal_ = true;
    }
}

ConsoleSession::~ConsoleSession() {
    if (errModeChanged_) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), savedErrMode_);
}
