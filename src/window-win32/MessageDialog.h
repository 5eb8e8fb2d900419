#pragma once

#include <windows.h>

#include <string>

#include "window-model/WindowView.h"

// The modal message dialog: a caption, a message, the system's error or
// warning picture and its buttons, OK and, where the model offers it,
// "Save report…" beside it, sized to its message by the shared dialog
// geometry and centred over `owner`. It closes only through a button, and
// returns which.
DialogAnswer ShowMessageDialog(HWND owner, const std::wstring& caption, const std::wstring& message,
                               DialogIcon icon, DialogButtons buttons = DialogButtons::Ok);

// The font both windows use: Tahoma, 8 points, scaled for `dpi`.
HFONT CreateDesignedFont(int dpi, int weight = FW_NORMAL);
