#pragma once

#include <windows.h>

#include <string>

// A child control of parent, without place or size (the layout gives
// them), its identifier id.
HWND CreateChild(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id,
                 DWORD extendedStyle = 0);

// Texts of the window's controls, set only when they change, so that a
// repeated check does not repaint.
void SetText(HWND control, const std::string& text);
// The first part of a status bar.
void SetStatusText(HWND statusBar, const std::string& text);
