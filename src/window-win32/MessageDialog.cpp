/*
 * Shows a message with one or two buttons and blocks its caller until one is clicked, while other
 * windows' messages are still dispatched. ShowMessageDialog creates the window hidden, lets the
 * edit control wrap the text, measures the result, has LayOutMessageDialog work out the geometry
 * in 96 DPI pixels and scales that back for placing. It then runs its own message loop. DialogProc
 * and that loop share a DialogState on the caller's stack, and a click ends the loop by storing an
 * answer there.
 */
#include "window-win32/MessageDialog.h"

#include <algorithm>
#include <optional>

#include "common/WideText.h"
#include "window-model/MessageDialogGeometry.h"
#include "window-win32/ControlIds.h"

namespace {

// The text whose height in the dialog's font is the height of one line.
constexpr wchar_t kMeasuringText[] =
    L"Abcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*(){}[];':,./<>?|`~";
// The message's inner margin left and right of its text, as in the Qt face.
constexpr int kMemoSideMargin = 2;
// No WS_VISIBLE, so nothing shows until the layout is done, and no system menu, so the caption has
// no close button. The frame is measured with these same styles.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// Lives in ShowMessageDialog's frame, and the window keeps only a pointer to it. The window must
// therefore be destroyed before that function returns.
struct DialogState {
    // What the button beside OK answers.
    DialogAnswer secondAnswer = DialogAnswer::SaveReport;
    HFONT font = nullptr;
    // A shared system icon, which is why it is not destroyed along with the font and the brush.
    HICON picture = nullptr;
    RECT pictureRect{};
    int messagePanelHeight = 0;
    // Empty while the dialog runs; the message loop ends once it holds a value.
    std::optional<DialogAnswer> answer;
    HBRUSH white = nullptr;
};

DialogState* StateOf(HWND dialog) {
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// The edit control breaks lines at CR LF only.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    // A CR followed by LF counts as one break, a lone CR or LF as one each: "a\n\r\nb" becomes a,
    // two CR LF pairs, b.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            out += L"\r\n";
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int Scaled(int pixels, int dpi) {
    // MulDiv rounds to the nearest: 11 pixels at 144 DPI are 16.5 and become 17.
    return MulDiv(pixels, dpi, 96);
}

// The rectangles are relative to their panel, whose corner comes in as dx and dy. The sum is
// scaled, not each part, so that rounding happens only once.
void Place(HWND control, const DialogRect& r, int dx, int dy, int dpi) {
    MoveWindow(control, Scaled(r.left + dx, dpi), Scaled(r.top + dy, dpi), Scaled(r.width, dpi),
               Scaled(r.height, dpi), FALSE);
}

LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE has stored it, hence the checks below.
    DialogState* state = StateOf(dialog);
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(dialog, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // A click only records the answer. The window stays until the loop in
            // ShowMessageDialog sees it and takes everything down in order.
            if (state && HIWORD(wParam) == BN_CLICKED) {
                if (id == kDialogOkId) state->answer = DialogAnswer::Ok;
                if (id == kDialogReportId) state->answer = state->secondAnswer;
            }
            return 0;
        }
        // IsDialogMessageW asks this to learn which button Enter presses. The window's class is
        // not the system's dialog class, so it has to answer for itself.
        case DM_GETDEFID:
            return MAKELRESULT(kDialogOkId, DC_HASDEFID);
        case WM_CLOSE:
            // Only OK ends the dialog.
            return 0;
        // A read-only edit control asks for its colours as a static one does, so both messages get
        // the message panel's colours.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (state) {
                SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
                SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(state->white);
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(dialog, &paint);
            if (state) {
                RECT client;
                GetClientRect(dialog, &client);
                // The two bands meet at messagePanelHeight and together cover the client area.
                // That is why WM_ERASEBKGND can report the background as done without drawing,
                // which avoids flicker.
                RECT upper = client;
                upper.bottom = state->messagePanelHeight;
                FillRect(dc, &upper, state->white);
                RECT lower = client;
                lower.top = state->messagePanelHeight;
                FillRect(dc, &lower, GetSysColorBrush(COLOR_BTNFACE));
                if (state->picture) {
                    const RECT& p = state->pictureRect;
                    DrawIconEx(dc, p.left, p.top, state->picture, p.right - p.left,
                               p.bottom - p.top, 0, nullptr, DI_NORMAL);
                }
            }
            EndPaint(dialog, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

void RegisterDialogClass() {
    // The initialiser of a static local runs once, so later dialogs reuse the registered class.
    static const bool registered = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DialogProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        type.lpszClassName = kMessageDialogClass;
        return RegisterClassExW(&type) != 0;
    }();
    (void)registered;
}

HWND CreateChild(HWND parent, const wchar_t* type, const std::wstring& text, DWORD style, int id,
                 HFONT font) {
    // Created with no size, since the places are known only after measuring. The font is set at
    // once because the memo's wrapping depends on it.
    HWND child = CreateWindowExW(0, type, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

struct DisplayedLines {
    std::int64_t count = 0;
    int widest = 0;
};

// The lines the memo shows once wrapped at its present width, without a
// final empty line, and the widest of them in the dialog's font.
DisplayedLines MeasureDisplayedLines(HWND memo, const std::wstring& text, HDC dc) {
    DisplayedLines lines;
    // An edit control reports one line even when it is empty.
    if (text.empty()) return lines;
    const auto count = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The index counts characters in the control's own text, so text must be exactly what the
        // memo was given, with its CR LF pairs. EM_LINELENGTH likewise takes a character index,
        // not a line number.
        const auto start = static_cast<int>(SendMessageW(memo, EM_LINEINDEX, i, 0));
        const auto length = static_cast<int>(SendMessageW(memo, EM_LINELENGTH, start, 0));
        // Only a final empty line is left out: "one\r\n" is reported as two lines and counted as
        // one. Empty lines in between count with a width of 0.
        if (i == count - 1 && length == 0) break;
        SIZE size{};
        if (length > 0) GetTextExtentPoint32W(dc, text.c_str() + start, length, &size);
        lines.widest = std::max(lines.widest, static_cast<int>(size.cx));
        ++lines.count;
    }
    return lines;
}

}  // namespace

// The negative height asks for a character height without internal leading: -17 at 144 DPI. The
// caller owns the font and must delete it.
HFONT CreateDesignedFont(int dpi, int weight) {
    return CreateFontW(-Scaled(11, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// The owner may be null; the dialog is then laid out at 96 DPI and placed relative to the work
// area instead of the owner's window.
DialogAnswer ShowMessageDialog(HWND owner, const std::wstring& caption, const std::wstring& message,
                               DialogIcon icon, DialogButtons buttons) {
    RegisterDialogClass();
    const int dpi = owner ? static_cast<int>(GetDpiForWindow(owner)) : 96;

    DialogState state;
    state.font = CreateDesignedFont(dpi);
    state.white = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    HWND dialog = CreateWindowExW(kExStyle, kMessageDialogClass, caption.c_str(), kStyle, 0, 0, 0,
                                  0, owner, nullptr, GetModuleHandleW(nullptr), &state);

    const std::wstring memoText = WithCrLf(message);
    HWND memo = CreateChild(dialog, L"EDIT", memoText, WS_VISIBLE | ES_MULTILINE | ES_READONLY,
                            kDialogMemoId, state.font);
    SendMessageW(memo, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(Scaled(kMemoSideMargin, dpi), Scaled(kMemoSideMargin, dpi)));
    // Wrapped at the designed width first; the geometry then fits the dialog to it.
    MoveWindow(memo, 0, 0, Scaled(MessageDialogLayout::kDesignedMemoWidth, dpi),
               Scaled(MessageDialogLayout::kDesignedMemoHeight, dpi), FALSE);
    HWND ok = CreateChild(dialog, L"BUTTON", L"OK", WS_TABSTOP | WS_VISIBLE | BS_DEFPUSHBUTTON,
                          kDialogOkId, state.font);
    state.secondAnswer = SecondButtonAnswer(buttons);
    HWND report =
        buttons != DialogButtons::Ok
            ? CreateChild(dialog, L"BUTTON", WideText(SecondButtonLabel(buttons)),
                          WS_TABSTOP | WS_VISIBLE | BS_PUSHBUTTON, kDialogReportId, state.font)
            : nullptr;

    // The extents depend on the selected font, so the dialog's own is selected for both
    // measurements and the old one put back before the context is released.
    HDC dc = GetDC(dialog);
    HGDIOBJ previousFont = SelectObject(dc, state.font);
    SIZE lineSize{};
    GetTextExtentPoint32W(dc, kMeasuringText, static_cast<int>(wcslen(kMeasuringText)), &lineSize);
    const DisplayedLines lines = MeasureDisplayedLines(memo, memoText, dc);
    SelectObject(dc, previousFont);
    ReleaseDC(dialog, dc);

    // Growing an empty rectangle leaves just the frame: its width and height are what the borders
    // and the caption add to the client area.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT over = workArea;
    if (owner) GetWindowRect(owner, &over);

    // The geometry works in designed pixels; measures are scaled back to them.
    MessageDialogMeasures m;
    m.displayedLines = lines.count;
    // At 144 DPI a line of 20 device pixels becomes 20 * 96 / 144 = 13 designed ones.
    m.lineHeight = MulDiv(lineSize.cy, 96, dpi);
    m.widestLine = MulDiv(lines.widest, 96, dpi);
    m.frameWidth = MulDiv(frame.right - frame.left, 96, dpi);
    m.frameHeight = MulDiv(frame.bottom - frame.top, 96, dpi);
    m.over = {MulDiv(over.left, 96, dpi), MulDiv(over.top, 96, dpi),
              MulDiv(over.right - over.left, 96, dpi), MulDiv(over.bottom - over.top, 96, dpi)};
    m.workAreaWidth = MulDiv(workArea.right - workArea.left, 96, dpi);
    m.workAreaHeight = MulDiv(workArea.bottom - workArea.top, 96, dpi);
    m.buttons = buttons;
    const MessageDialogLayout layout = LayOutMessageDialog(m);

    const DialogRect& panel = layout.messagePanel;
    state.messagePanelHeight = Scaled(panel.height, dpi);
    Place(memo, layout.memo, panel.left, panel.top, dpi);
    Place(ok, layout.button, layout.buttonPanel.left, layout.buttonPanel.top, dpi);
    if (report)
        Place(report, layout.reportButton, layout.buttonPanel.left, layout.buttonPanel.top, dpi);
    // The system's error and warning pictures.
    state.picture = LoadIconW(
        nullptr, icon == DialogIcon::Error ? MAKEINTRESOURCEW(32513) : MAKEINTRESOURCEW(32515));
    const DialogRect& p = layout.picture;
    state.pictureRect = {Scaled(p.left, dpi), Scaled(p.top, dpi), Scaled(p.left + p.width, dpi),
                         Scaled(p.top + p.height, dpi)};
    SetWindowPos(dialog, nullptr, Scaled(layout.outer.left, dpi), Scaled(layout.outer.top, dpi),
                 Scaled(layout.outer.width, dpi), Scaled(layout.outer.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // Modal: the owner takes no input until OK ends the dialog, while
    // its other messages (timers, the device's events) keep running.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    // Disabled, the owner loses the keyboard; its control gets it back after.
    const HWND focused = GetFocus();
    // Noted before the owner is disabled, because disabling it takes the focus away.
    const bool focusInOwner = owner && focused && (focused == owner || IsChild(owner, focused));
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(ok);
    MSG msg;
    bool quit = false;
    while (!state.answer) {
        // Zero means WM_QUIT and a negative value an error; either one ends the loop without an
        // answer.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        // Handles Tab and Enter within the dialog. Messages it does not take, those of the owner
        // included, are dispatched as usual.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The owner is enabled before the dialog goes. Were it still disabled, the system would have
    // to activate some other window, possibly another program's.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    if (owner) SetActiveWindow(owner);
    // Messages handled meanwhile may have hidden or disabled the control, so its state is checked
    // again.
    if (focusInOwner && IsWindowVisible(focused) && IsWindowEnabled(focused)) SetFocus(focused);
    // After the window is destroyed, neither it nor its controls can still use the font or the
    // brush.
    DeleteObject(state.font);
    DeleteObject(state.white);
    // This loop has consumed the WM_QUIT, so it is posted again with its exit code for the
    // caller's loop to end too.
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
    return state.answer.value_or(DialogAnswer::Ok);
}
