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
// A text that comes and goes with its control: hidden before its text
// changes, shown after, so that nothing (a screen reader, a repaint) finds it
// shown with the text it had or is about to lose.
void SetShownText(HWND control, const std::string& text, bool shown);
// The first part of a status bar.
void SetStatusText(HWND statusBar, const std::string& text);
