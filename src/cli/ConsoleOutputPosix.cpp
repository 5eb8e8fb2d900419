/*
 * Passes bytes through unconverted and asks isatty once, at construction, about standard error.
 */
#include <unistd.h>

#include "cli/ConsoleOutput.h"

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

ConsoleSession::ConsoleSession() : errIsTerminal_(isatty(STDERR_FILENO) == 1) {}

ConsoleSession::~ConsoleSession() = default;
