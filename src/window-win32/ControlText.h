#pragma once

#include <windows.h>

#include <string>

// Texts of the window's controls, set only when they change, so that a
// repeated check does not repaint.
void SetText(HWND control, const std::string& text);
// The first part of a status bar.
void SetStatusText(HWND statusBar, const std::string& text);
