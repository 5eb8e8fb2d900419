/*
 * Runs the main window as a loop from events to models to drawing. Procedure routes messages to
 * the object's Handle, which passes clicks, menu choices and facts posted by the device thread to
 * the models; Render then makes the controls match the view. Handle, Render and the models stay on
 * the window's thread, and the device thread reaches them only through PostFact. WM_CREATE builds
 * the menu, the controls, the thread and the rows' panel in that order. Coordinates are designed
 * at 96 DPI and scaled on layout.
 */
#include "window-win32/MainWindow.h"

#include <commctrl.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "common/WideText.h"
#include "window-model/ReportSaving.h"
#include "window-win32/ControlIds.h"
#include "window-win32/Controls.h"
#include "window-win32/DevicePicture.h"
#include "window-win32/MessageDialog.h"
#include "window-win32/Placing.h"
#include "window-win32/ReportFile.h"

namespace {

// Carries a DeviceFact* in lParam, which the window takes over.
constexpr UINT kFactMessage = WM_APP + 1;
// At 96 DPI the notice ends at 236 + 78 = 314, which leaves 24 of the 338 pixels for the status
// bar.
constexpr SIZE kClientSize{320, 338};
// While several devices are shown as rows.
constexpr SIZE kRowsClientSize{560, 300};
// Without a sizing border or a maximize box, the window's size changes only from code. OuterSize
// measures the frame with this same style, so the client area comes out as designed.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr COLORREF kWarningColour = RGB(255, 0, 0);
// A failure's notice, as the rows' failed state.
constexpr COLORREF kFailureColour = RGB(0xB0, 0x00, 0x20);
// The hint's lines are the model's; the tip only needs room for them.
constexpr int kHintWidth = 480;

// Designed places, as the Qt window's. The versions wrap beside the
// picture; the warning, the bar, the phase, the share and the notice span
// the window's width under it so that none is clipped.
constexpr Place kPicturePlace{8, 8, 137, 156};
constexpr Place kVersionPlace{151, 8, 161, 44};
constexpr Place kButtonPlace{151, 101, 115, 25};
constexpr Place kUpdatingPlace{8, 168, 304, 13};
constexpr Place kProgressPlace{8, 184, 304, 16};
constexpr Place kPhasePlace{8, 203, 304, 13};
constexpr Place kSharePlace{8, 218, 304, 13};
constexpr Place kNoticePlace{8, 236, 304, 78};

// Half way to the window's face: the picture with no device attached.
void Fade(HDC dc, HBITMAP bitmap, int width, int height) {
    // The bitmap must not be selected into a device context here, as GetDIBits and SetDIBits
    // require. The negative height asks for rows from the top down, and 32 bits a pixel make each
    // row exactly width values with no padding.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    if (!GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS)) return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t faceRed = GetRValue(face), faceGreen = GetGValue(face),
                        faceBlue = GetBValue(face);
    // Each channel becomes the mean of itself and the face's, rounded down: with a face of 240,
    // black 0 turns into 120 and white 255 into (255 + 240) / 2 = 247.
    for (std::uint32_t& pixel : pixels) {
        const std::uint32_t red = (((pixel >> 16) & 0xFF) + faceRed) / 2;
        const std::uint32_t green = (((pixel >> 8) & 0xFF) + faceGreen) / 2;
        const std::uint32_t blue = ((pixel & 0xFF) + faceBlue) / 2;
        pixel = (red << 16) | (green << 8) | blue;
    }
    SetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
}

// Hands a fact to the window's thread; dropped when the window is gone.
void PostFact(HWND window, DeviceFact fact) {
    // Ownership passes to the message only once the post has succeeded. On failure the unique_ptr
    // still holds the fact and frees it here; on success Handle's kFactMessage case wraps the
    // pointer again and frees it.
    auto posted = std::make_unique<DeviceFact>(std::move(fact));
    if (PostMessageW(window, kFactMessage, 0, reinterpret_cast<LPARAM>(posted.get())))
        posted.release();
}

}  // namespace

MainWindow::MainWindow(bool allowDowngrade) : allowDowngrade_(allowDowngrade) {}

MainWindow::~MainWindow() {
    // The threads may still post to a window that is gone; those posts fail.
    // The rows' bench holds the device thread: it goes first.
    rows_.reset();
    // facts_, from which the thread was constructed, is still alive at this point: as a member it
    // is destroyed after this body has run.
    device_.reset();
    if (font_) DeleteObject(font_);
    if (pictureBitmap_) DeleteObject(pictureBitmap_);
    if (dimmedBitmap_) DeleteObject(dimmedBitmap_);
}

bool MainWindow::Create(int showCommand) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = kMainWindowClass;
    type.hIcon =
        static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    type.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    if (!RegisterClassExW(&type)) return false;

    // Must be set before the window is created: OuterSize scales by it here, and CreateControls
    // lays out by it while CreateWindowExW is still running.
    dpi_ = static_cast<int>(GetDpiForSystem());
    const SIZE outer = OuterSize(kClientSize);
    // Passing this lets Procedure find the object in WM_NCCREATE. WM_CREATE is also handled inside
    // this call, so on success the controls, the device thread and the rows' panel already exist
    // when it returns.
    window_ =
        CreateWindowExW(0, kMainWindowClass, WideText(WindowTitle).c_str(), kStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, instance, this);
    if (!window_) return false;
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    return true;
}

// The object's pointer is kept in the window's user data from WM_NCCREATE on. Messages that arrive
// earlier find none and get the default handling. window_ is set here too, because Handle and what
// it calls use it before CreateWindowExW has returned.
LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return self->Handle(message, wParam, lParam);
    } catch (...) {
        // No exception may cross the system's window procedure; the next
        // event redraws the model's view.
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // The order matters. CreateControls makes the font and lays out while rows_ is still
            // null, the poster must exist before the thread that is given it, and the panel takes
            // both the model and the thread. A fact posted meanwhile waits in the queue instead of
            // interrupting these steps.
            AddMenu();
            CreateControls();
            facts_ = std::make_unique<DeviceFactPoster>(
                [window = window_](DeviceFact fact) { PostFact(window, std::move(fact)); });
            device_ = std::make_unique<DeviceThread>(*facts_, allowDowngrade_);
            rows_ = std::make_unique<DeviceRowsPanel>(window_, model_, *device_, allowDowngrade_,
                                                      [this] { RowsDrawn(); });
            // The layout inside CreateControls skipped the rows, which did not exist yet, so they
            // get their first one here with the font it made.
            rows_->LayOut(dpi_, font_);
            AddReportToSystemMenu(window_);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are the system's own.
            if ((wParam & 0xFFF0) != kSaveReportCommand) break;
            SaveReport();
            return 0;
        case WM_COMMAND: {
            // AddMenu numbers the entries upwards from kMenuCommandBase in the table's order, so
            // base + 2 is the third entry. A menu choice has a zero high word, but so does
            // BN_CLICKED: the ids of controls must stay outside the menu's range, or a click would
            // be taken for a menu choice.
            const int menuEntry = static_cast<int>(LOWORD(wParam)) - kMenuCommandBase;
            const auto entries = WindowMenuEntries();
            if (HIWORD(wParam) == 0 && menuEntry >= 0 &&
                menuEntry < static_cast<int>(entries.size())) {
                Choose(entries[static_cast<std::size_t>(menuEntry)].command);
                return 0;
            }
            if (LOWORD(wParam) == kUpdateButtonId && HIWORD(wParam) == BN_CLICKED) StartUpdate();
            if (rows_) rows_->Command(wParam);
            return 0;
        }
        case WM_NOTIFY:
            // Child controls can send notifications while they are being created, before the panel
            // exists.
            if (rows_) {
                if (const std::optional<LRESULT> answer = rows_->Notify(lParam)) return *answer;
            }
            break;
        case kFactMessage: {
            // Takes back what PostFact released, so the fact is freed even if something below
            // throws. Both models take the fact before either view is drawn, since Render also
            // reads the rows' view while rows are shown.
            const std::unique_ptr<DeviceFact> fact(reinterpret_cast<DeviceFact*>(lParam));
            TakeFact(model_, rows_->Model(), *fact);
            Render();
            rows_->Render();
            return 0;
        }
        case DeviceRowsPanel::kFactMessage:
            rows_->TakePosted(lParam);
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            const HWND control = reinterpret_cast<HWND>(lParam);
            COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
            if (control == updatingLabel_ || (rows_ && rows_->IsWarning(control)))
                colour = kWarningColour;
            // Tested last, so that a failed notice gets its own colour; a notice that is no
            // failure keeps the system's text colour.
            if (control == noticeLabel_ && model_.View().noticeIsFailure) colour = kFailureColour;
            SetTextColor(dc, colour);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The cached picture is copied unscaled from its top left corner. That fits because
            // LayOut sizes both the control and the bitmaps from kPicturePlace. The previous
            // bitmap is selected back before the context is deleted, which leaves the cached one
            // free for the next repaint.
            if (item->CtlID != kPictureId) break;
            HDC cached = CreateCompatibleDC(item->hDC);
            HGDIOBJ previous =
                SelectObject(cached, pictureDimmed_ ? dimmedBitmap_ : pictureBitmap_);
            BitBlt(item->hDC, item->rcItem.left, item->rcItem.top,
                   item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top,
                   cached, 0, 0, SRCCOPY);
            SelectObject(cached, previous);
            DeleteDC(cached);
            return TRUE;
        }
        case WM_SIZE:
            // A status bar works out its own place from its parent when it gets this message, so
            // the zero parameters are enough.
            SendMessageW(statusBar_, WM_SIZE, 0, 0);
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            // The font, the pictures and the controls take the new DPI first. The resize that
            // follows sends WM_SIZE, which puts the status bar at the new bottom edge.
            LayOut(HIWORD(wParam));
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // The default handling would destroy the window at once; it is left out so that the
            // models can refuse.
            Close();
            return 0;
        case WM_QUERYENDSESSION:
            // Shutting down now would leave a device without firmware.
            return model_.Updating() || (rows_ && rows_->Updating()) ? FALSE : TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Creates the children without places, then draws and lays them out. The progress bar, the notice
// and the warning lack WS_VISIBLE because Render decides when they show. Render and LayOut send
// messages to nearly all of these controls, so both come last.
void MainWindow::CreateControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto child = [&](const wchar_t* type, const wchar_t* text, DWORD style, int id) {
        return CreateChild(window_, type, text, style, id);
    };
    picture_ = child(L"STATIC", L"", WS_VISIBLE | SS_OWNERDRAW, kPictureId);
    versionLabel_ = child(L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kVersionLabelId);
    updateButton_ = child(L"BUTTON", L"Update Firmware",
                          WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, kUpdateButtonId);
    progressBar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBarId);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
    SendMessageW(progressBar_, PBM_SETSTEP, 1, 0);
    phaseLabel_ = child(L"STATIC", L"", WS_VISIBLE | SS_CENTER | SS_NOPREFIX, kPhaseLabelId);
    shareLabel_ = child(L"STATIC", L"", WS_VISIBLE | SS_CENTER | SS_NOPREFIX, kShareLabelId);
    noticeLabel_ = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kNoticeLabelId);
    updatingLabel_ = child(L"STATIC", L"", SS_CENTER | SS_NOPREFIX, kUpdatingLabelId);
    statusBar_ = child(STATUSCLASSNAMEW, L"", WS_VISIBLE, kStatusBarId);
    // A right edge of -1 stretches the single part to the end of the bar.
    int parts[] = {-1};
    SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));

    // The hint: a tip over the whole status bar, in the model's lines.
    hintTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    // The tip watches the bar's mouse messages itself through TTF_SUBCLASS. The pair of hwnd and
    // uId identifies the tool, and RenderHint must fill in the same pair to reach it. The tip
    // starts inactive with an empty text, which matches a view without a hint.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(statusBar_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(hintTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(hintTip_, TTM_ACTIVATE, FALSE, 0);

    Render();
    LayOut(dpi_);
}

void MainWindow::AddMenu() {
    HMENU bar = CreateMenu();
    HMENU menu = CreatePopupMenu();
    // Handle turns an id back into a table index by subtracting this base, so the ids must run on
    // without gaps in the table's order. Once set, the menu belongs to the window and is destroyed
    // with it.
    int id = kMenuCommandBase;
    for (const MenuEntry& entry : WindowMenuEntries())
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id++), WideText(entry.label).c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), WideText(MenuTitle).c_str());
    SetMenu(window_, bar);
}

void MainWindow::Choose(MenuCommand command) {
    switch (command) {
        case MenuCommand::SaveReport:
            SaveReport();
            break;
        case MenuCommand::About:
            MessageBoxW(window_, WideText(AboutText(model_.Carried())).c_str(),
                        WideText(AboutCaption).c_str(), MB_OK | MB_ICONINFORMATION);
            break;
        case MenuCommand::Quit:
            // As the frame's close: refused while an update runs.
            Close();
            break;
    }
}

// Runs at creation and again on each change of DPI, so it must be repeatable: it replaces the font
// and the bitmaps of the previous run. It does not resize the window itself, which is left to the
// caller.
void MainWindow::LayOut(int dpi) {
    dpi_ = dpi;
    HFONT old = font_;
    font_ = CreateDesignedFont(dpi);
    for (HWND control : {versionLabel_, updateButton_, phaseLabel_, shareLabel_, noticeLabel_,
                         updatingLabel_, statusBar_, hintTip_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageW(hintTip_, TTM_SETMAXTIPWIDTH, 0, Scaled(kHintWidth, dpi));
    // Deleted only after the controls above have switched to the new font: a control uses the
    // handle it was given without owning it.
    if (old) DeleteObject(old);

    Move(picture_, kPicturePlace, dpi);
    DrawPictureOnce(Scaled(kPicturePlace.width, dpi), Scaled(kPicturePlace.height, dpi));
    Move(versionLabel_, kVersionPlace, dpi);
    Move(updateButton_, kButtonPlace, dpi);
    Move(progressBar_, kProgressPlace, dpi);
    Move(phaseLabel_, kPhasePlace, dpi);
    Move(shareLabel_, kSharePlace, dpi);
    Move(noticeLabel_, kNoticePlace, dpi);
    Move(updatingLabel_, kUpdatingPlace, dpi);
    if (rows_) rows_->LayOut(dpi, font_);
    // The bar takes its height from its font and its width from the window, so it has no designed
    // place and is asked to fit itself again.
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
}

SIZE MainWindow::OuterSize(SIZE client) const {
    // The adjustment moves the left and top edges below zero to make room for the frame, so the
    // size is the difference of the edges and not simply right and bottom.
    RECT outer{0, 0, Scaled(client.cx, dpi_), Scaled(client.cy, dpi_)};
    // With its menu bar.
    AdjustWindowRectExForDpi(&outer, kStyle, TRUE, 0, static_cast<UINT>(dpi_));
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// The swap is done only when the rows appear or disappear; otherwise just the status text is
// refreshed. rowsShown_ changes before Render is called, because Render reads it to pick the
// status and the hint and to hide the progress bar, the warning and the notice, which are
// therefore missing from the loop below.
void MainWindow::RowsDrawn() {
    const bool shown = rows_->View().shown;
    if (shown != rowsShown_) {
        rowsShown_ = shown;
        // The rows' panel shows and hides its own controls.
        for (HWND control : {picture_, versionLabel_, updateButton_, phaseLabel_, shareLabel_})
            ShowWindow(control, shown ? SW_HIDE : SW_SHOW);
        const SIZE outer = OuterSize(shown ? kRowsClientSize : kClientSize);
        SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Render();
        // The keyboard may have been on a control that went away with the rows. A disabled button
        // cannot take it, so the window does instead.
        if (!shown) SetFocus(IsWindowEnabled(updateButton_) ? updateButton_ : window_);
        return;
    }
    if (shown) SetStatusText(statusBar_, rows_->View().status);
}

// Drawing the picture takes a while (it is drawn large and scaled down), so
// it is drawn once per size and repaints copy it.
void MainWindow::DrawPictureOnce(int width, int height) {
    // The bitmaps are made compatible with the window's context, not with the memory one: a new
    // memory context holds a monochrome bitmap, and anything made compatible with it would have no
    // colours.
    HDC screen = GetDC(window_);
    HDC dc = CreateCompatibleDC(screen);
    const RECT all{0, 0, width, height};
    // Both bitmaps get the same full drawing, and the second is faded afterwards. Each is selected
    // out again at the end of its turn, which Fade depends on.
    for (HBITMAP* bitmap : {&pictureBitmap_, &dimmedBitmap_}) {
        if (*bitmap) DeleteObject(*bitmap);
        *bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ previous = SelectObject(dc, *bitmap);
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        DrawDevicePicture(dc, all);
        SelectObject(dc, previous);
    }
    Fade(dc, dimmedBitmap_, width, height);
    DeleteDC(dc);
    ReleaseDC(window_, screen);
}

// Any answer other than Start requests nothing here. If the model wants a question answered first,
// the Render below shows it, and an OK that yields Start requests the update from there.
void MainWindow::StartUpdate() {
    if (model_.UpdateClicked() == UpdateStart::Start)
        device_->RequestUpdate(FirmwareImage::LoadEmbedded());
    Render();
}

// Serves both the frame's close and the menu's Quit. The answer is taken first and both views are
// drawn, so that a refusal can be seen; destroying the window comes last because drawing needs its
// controls.
void MainWindow::Close() {
    const CloseAnswer answer = WindowCloseRequested(rows_->Model(), model_);
    rows_->Render();
    Render();
    if (answer == CloseAnswer::Close) DestroyWindow(window_);
}

// Makes the controls match the view and can be called at any time, as it compares before it
// repaints the picture or moves the focus. The due dialog at the end runs its own message loop, so
// facts are still handled and Render can be entered again before the outer call returns. Work that
// must not wait for the user belongs before that point.
void MainWindow::Render() {
    const WindowView& view = model_.View();
    SetText(versionLabel_, view.versionLabel);
    // While the rows are shown, the status bar is theirs and has no hint.
    SetStatusText(statusBar_, rowsShown_ ? rows_->View().status : view.status);
    RenderHint(rowsShown_ ? std::string() : view.hint);
    SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(view.progress), 0);
    ShowWindow(progressBar_, !rowsShown_ && view.progressVisible ? SW_SHOW : SW_HIDE);
    SetShownText(updatingLabel_, view.warning, !rowsShown_ && view.warningVisible);
    SetText(phaseLabel_, view.LineUnderBar());
    SetText(shareLabel_, view.shareLine);
    // Hidden while empty, so that assistive technology finds nothing to read.
    SetShownText(noticeLabel_, view.notice, !rowsShown_ && !view.notice.empty());
    if (view.pictureDimmed != pictureDimmed_) {
        pictureDimmed_ = view.pictureDimmed;
        InvalidateRect(picture_, nullptr, FALSE);
    }
    // The focus moves only when the button changes to enabled. Doing this on each call would pull
    // the keyboard away from wherever the user had put it.
    if ((IsWindowEnabled(updateButton_) != FALSE) != view.updateEnabled) {
        EnableWindow(updateButton_, view.updateEnabled ? TRUE : FALSE);
        // Enabled, the button takes the keyboard: Space starts the update.
        if (view.updateEnabled && !rowsShown_) SetFocus(updateButton_);
    }
    const std::optional<DialogAnswer> answer = ShowDueDialog(
        model_, [this] { Render(); },
        [this](const DialogRequest& dialog) {
            return ShowMessageDialog(window_, WideText(dialog.caption), WideText(dialog.text),
                                     dialog.icon, dialog.buttons);
        });
    // Saving draws the view again by itself. The answer still goes to the model afterwards, as any
    // other answer does.
    if (answer == DialogAnswer::SaveReport) SaveReport();
    // OK to the question before an older or equal version is written.
    if (answer && model_.Answered(*answer) == UpdateStart::Start) {
        // The model's state changed with the answer, after the controls were drawn above, so they
        // are drawn once more.
        device_->RequestUpdate(FirmwareImage::LoadEmbedded());
        Render();
    }
}

// The free function of the same name does the work; without the leading :: the name would find
// this method. It gets the path through a callback that opens the file dialog over this window,
// and the Render afterwards shows whatever the model then holds.
void MainWindow::SaveReport() {
    ::SaveReport(
        model_, device_->LastUpdate(),
        [this](const std::string& proposedName) {
            return Utf8Text(AskReportPath(window_, proposedName));
        },
        rows_->View());
    Render();
}

// Compares with the text the tip holds now and leaves an unchanged one alone, so that frequent
// redraws do not disturb a tip on screen. A hint too long for the buffer never compares equal and
// is set again on each call.
void MainWindow::RenderHint(const std::string& shownHint) {
    const std::wstring hint = WideText(shownHint);
    wchar_t shown[1024] = L"";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(statusBar_);
    tool.lpszText = shown;
    SendMessageW(hintTip_, TTM_GETTEXTW, std::size(shown), reinterpret_cast<LPARAM>(&tool));
    if (hint == shown) return;
    tool.lpszText = const_cast<wchar_t*>(hint.c_str());
    SendMessageW(hintTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Without a hint the bar has no tip at all.
    SendMessageW(hintTip_, TTM_ACTIVATE, hint.empty() ? FALSE : TRUE, 0);
}
