/*
 * Asks the terminal behind standard error for its width, then tries COLUMNS, then takes 80.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/TerminalWidth.h"

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    const int fromEnvironment = ColumnsFromEnvironment();
    return fromEnvironment > 0 ? fromEnvironment : 80;
}
