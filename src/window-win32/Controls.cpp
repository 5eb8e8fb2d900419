/*
 * Creates child controls and writes their texts. Each write first reads what the control holds and
 * skips an equal text, so no copy is remembered here. A status bar part is read and set by its own
 * messages, as it is not the window text.
 */
#include "window-win32/Controls.h"

#include <commctrl.h>

#include "common/WideText.h"

namespace {

std::wstring ControlText(HWND control) {
    // The reported length can exceed the real one, so it only sizes the buffer, with one more for
    // the terminator; the text is then cut to the count really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

HWND CreateChild(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id,
                 DWORD extendedStyle) {
    return CreateWindowExW(extendedStyle, type, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

void SetText(HWND control, const std::string& text) {
    const std::wstring wide = WideText(text);
    if (ControlText(control) != wide) SetWindowTextW(control, wide.c_str());
}

void SetShownText(HWND control, const std::string& text, bool shown) {
    if (!shown) ShowWindow(control, SW_HIDE);
    SetText(control, text);
    if (shown) ShowWindow(control, SW_SHOW);
}

void SetStatusText(HWND statusBar, const std::string& text) {
    const std::wstring wide = WideText(text);
    // The low word is the length, the high word the drawing type. SB_GETTEXTW is told no buffer
    // size, so there must be room for the terminator, cut off again before comparing.
    std::wstring shown(LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, 0, 0)) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(shown.data()));
    shown.resize(shown.size() - 1);
    if (shown != wide)
        SendMessageW(statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}
