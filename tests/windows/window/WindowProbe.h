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
// The loaded module of `process` whose file name is `name` (full path), or empty.
std::wstring ModulePath(DWORD process, const wchar_t* name);
// Copies the screen's pixels under `window` into a 24-bit BMP file.
bool SaveWindowPicture(HWND window, const std::wstring& path);
// The text of the tip that owner's tooltip control shows over its child
// tool; empty when it has none. The tip lives in the window's process.
std::wstring ToolTipText(HWND owner, HWND tool);
// Whether the error or the warning picture is drawn in window, judged by
// the colours on the screen (the red of the one, the yellow of the other);
// "error", "warning" or "none".
std::string ShownSystemPicture(HWND window);
