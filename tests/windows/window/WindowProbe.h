#pragma once

#include <windows.h>

#include <string>

// Plain Win32 access to a window of another process: what a user sees of it,
// read the way an accessibility tool would.

// The first visible top-level window of `process` whose class is `windowClass`.
HWND FindProcessWindow(DWORD process, const wchar_t* windowClass);
std::wstring WindowText(HWND window);
// The text of a status bar's first part; its buffer lives in the bar's process.
std::wstring StatusBarText(HWND statusBar);
// The text of a list-view's cell (item, column); its buffer lives in the
// list's process, as the system's own readers of the list do it.
std::wstring ListItemText(HWND list, int item, int column);
// The control of window's thread that has the keyboard; nullptr when none.
HWND FocusedControl(HWND window);
// The loaded module of `process` whose file name is `name` (full path), or empty.
std::wstring ModulePath(DWORD process, const wchar_t* name);
// Copies the screen's pixels under `window` into a 24-bit BMP file.
bool SaveWindowPicture(HWND window, const std::wstring& path);
// The text of the tip that owner's tooltip control shows over its child
// tool; empty when it has none. The tip lives in the window's process.
std::wstring ToolTipText(HWND owner, HWND tool);
// How many of the screen's pixels under window are within tolerance of
// colour in each of red, green and blue.
int PixelsNear(HWND window, COLORREF colour, int tolerance);
// Whether the error or the warning picture is drawn in window, judged by
// the colours on the screen (the red of the one, the yellow of the other);
// "error", "warning" or "none".
std::string ShownSystemPicture(HWND window);
