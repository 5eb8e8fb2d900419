/*
 * Reads the COLUMNS variable, giving 0 when it is unset or not positive.
 */
#include "cli/TerminalWidth.h"

#include <cstdlib>

#include "common/TextConvert.h"

int ColumnsFromEnvironment() {
    const char* columns = std::getenv("COLUMNS");
    if (columns == nullptr) return 0;
    const int value = IntFromText(columns, 0);
    return value > 0 ? value : 0;
}
