/*
 * Measures the console window, then tries COLUMNS, then takes 80.
 */
#include <windows.h>

#include "cli/TerminalWidth.h"

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // Right is inclusive: columns 0 to 119 make 120.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    const int fromEnvironment = ColumnsFromEnvironment();
    return fromEnvironment > 0 ? fromEnvironment : 80;
}
