#pragma once

#include <windows.h>

#include <string>

// The modal message dialog: a title, a message, one to three buttons, an
// optional system picture and an optional check box, sized to its message by
// the shared dialog geometry and centred over `owner`. It closes only through
// one of its buttons and returns that button's number (1 right-most, 2, 3).
// buttonCaptions holds one caption per line. iconKind: 1 question, 2 warning,
// 3 error, other values no picture. checkBoxCaption "0" or a null
// checkBoxState means no check box; a non-null checkBoxState gives the
// initial state and receives the final one.
int ShowMessageDialog(HWND owner, const std::wstring& caption, const std::wstring& message,
                      const std::wstring& buttonCaptions, int iconKind, int defaultButton,
                      const std::wstring& checkBoxCaption, bool* checkBoxState);

// The font both windows use: Tahoma, 8 points, scaled for `dpi`.
HFONT CreateDesignedFont(int dpi, int weight = FW_NORMAL);
