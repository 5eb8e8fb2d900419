#pragma once

#include <windows.h>

#include <string>

#include "window-model/WindowView.h"

// The modal message dialog: a caption, a message, the system's error or
// warning picture and one button, OK, sized to its message by the shared
// dialog geometry and centred over `owner`. It closes only through OK.
void ShowMessageDialog(HWND owner, const std::wstring& caption, const std::wstring& message,
                       DialogIcon icon);

// The font both windows use: Tahoma, 8 points, scaled for `dpi`.
HFONT CreateDesignedFont(int dpi, int weight = FW_NORMAL);
