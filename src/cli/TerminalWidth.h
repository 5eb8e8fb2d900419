#pragma once

// The width in columns of the terminal that standard error shows on: the
// terminal's own size, else the COLUMNS environment variable, else 80.
int TerminalColumns();

// COLUMNS when it holds a positive number of columns.
int ColumnsFromEnvironment();
