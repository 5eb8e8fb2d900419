#pragma once

#include <cstdio>
#include <string_view>

// The tool's texts are UTF-8. A terminal on Linux shows them as they are; a
// Windows console shows bytes in its code page (by default the OEM one, where
// "…" reads "ΓÇª"), so there they go through the console's wide-character
// API instead. Files and pipes get the UTF-8 bytes on every system.

// Writes text to stream and flushes it.
void WriteText(std::FILE* stream, std::string_view text);

// Standard error as the tool finds it, and on Windows the console's mode for
// the redrawn progress lines for as long as the session lives; the console is
// given back as it was.
class ConsoleSession {
  public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Whether standard error is a terminal that the progress bar and the
    // devices' board can be redrawn on in place.
    bool ErrIsTerminal() const { return errIsTerminal_; }

  private:
    bool errIsTerminal_ = false;
    // Windows: standard error's console mode to give back, when it was changed.
    unsigned long savedErrMode_ = 0;
    bool errModeChanged_ = false;
};
