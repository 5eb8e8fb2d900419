#include "window-win32/MainWindow.h"

#include <commctrl.h>

#include "window-win32/ControlIds.h"
#include "window-win32/DevicePicture.h"
#include "window-win32/MessageDialog.h"
#include "window-win32/WideText.h"

namespace {

constexpr UINT_PTR kCheckTimerId = 1;
constexpr int kFirstCheckMs = 100;
constexpr int kCheckAfterUpdateMs = 1000;
constexpr int kClientWidth = 274;
constexpr int kClientHeight = 226;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr COLORREF kWarningColour = RGB(255, 0, 0);
const wchar_t kTitle[] = L"MERVIX Updater";
const wchar_t kUpdatingText[] = L"UPDATING FIRMWARE - DO NOT POWER DOWN";
const char kNotDetectedText[] = "MERVIX not detected";

struct Place {
    int left, top, width, height;
};
// Designed places. The progress bar and the phase line stand under the
// button, clear of the picture; the notice spans the window's width so that
// it is never clipped.
constexpr Place kPicturePlace{8, 8, 137, 156};
constexpr Place kVersionPlace{184, 64, 35, 13};
constexpr Place kButtonPlace{151, 101, 115, 25};
constexpr Place kProgressPlace{151, 134, 115, 14};
constexpr Place kPhasePlace{151, 152, 115, 26};
constexpr Place kUpdatingPlace{8, 184, 258, 13};

int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

void Move(HWND control, const Place& p, int dpi) {
    MoveWindow(control, Scaled(p.left, dpi), Scaled(p.top, dpi), Scaled(p.width, dpi),
               Scaled(p.height, dpi), TRUE);
}

std::wstring VersionText(std::int32_t major, std::int32_t minor) {
    return L"v" + std::to_wstring(major) + L"." + std::to_wstring(minor);
}

}  // namespace

MainWindow::MainWindow(FirmwareVersion carried, bool allowDowngrade)
    : carried_(carried), allowDowngrade_(allowDowngrade) {}

MainWindow::~MainWindow() {
    // The worker may still post to a window that is gone; those posts fail.
    worker_.reset();
    if (font_) DeleteObject(font_);
    if (pictureBitmap_) DeleteObject(pictureBitmap_);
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

    dpi_ = static_cast<int>(GetDpiForSystem());
    RECT outer{0, 0, Scaled(kClientWidth, dpi_), Scaled(kClientHeight, dpi_)};
    AdjustWindowRectExForDpi(&outer, kStyle, FALSE, 0, static_cast<UINT>(dpi_));
    window_ = CreateWindowExW(0, kMainWindowClass, kTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              instance, this);
    if (!window_) return false;
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    return true;
}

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
        // event redraws from the worker's facts.
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            CreateControls();
            worker_ = std::make_unique<DeviceWorker>(window_, carried_, allowDowngrade_);
            StartCheckTimer(kFirstCheckMs);
            return 0;
        case WM_TIMER:
            if (wParam == kCheckTimerId) CheckTimerTick();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kUpdateButtonId && HIWORD(wParam) == BN_CLICKED) StartUpdate();
            return 0;
        case DeviceWorker::kEventMessage: {
            std::unique_ptr<WindowEvent> event(reinterpret_cast<WindowEvent*>(lParam));
            OnEvent(*event);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, reinterpret_cast<HWND>(lParam) == updatingLabel_
                                 ? kWarningColour
                                 : GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID != kPictureId) break;
            HDC cached = CreateCompatibleDC(item->hDC);
            HGDIOBJ previous = SelectObject(cached, pictureBitmap_);
            BitBlt(item->hDC, item->rcItem.left, item->rcItem.top,
                   item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top,
                   cached, 0, 0, SRCCOPY);
            SelectObject(cached, previous);
            DeleteDC(cached);
            return TRUE;
        }
        case WM_SIZE:
            SendMessageW(statusBar_, WM_SIZE, 0, 0);
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            LayOut(HIWORD(wParam));
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            Close();
            return 0;
        case WM_QUERYENDSESSION:
            // Shutting down now would leave the device without firmware.
            return updating_ ? FALSE : TRUE;
        case WM_DESTROY:
            KillTimer(window_, kCheckTimerId);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::CreateControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto child = [&](const wchar_t* type, const wchar_t* text, DWORD style, int id) {
        return CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 0, 0, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
    };
    picture_ = child(L"STATIC", L"", WS_VISIBLE | SS_OWNERDRAW, kPictureId);
    const std::wstring version =
        L"Version " + std::to_wstring(carried_.major) + L"." + std::to_wstring(carried_.minor);
    versionLabel_ =
        child(L"STATIC", version.c_str(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kVersionLabelId);
    updateButton_ = child(L"BUTTON", L"Update Firmware",
                          WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, kUpdateButtonId);
    progressBar_ = child(PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBarId);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
    SendMessageW(progressBar_, PBM_SETSTEP, 1, 0);
    phaseLabel_ = child(L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kPhaseLabelId);
    updatingLabel_ = child(L"STATIC", kUpdatingText, SS_CENTER | SS_NOPREFIX, kUpdatingLabelId);
    statusBar_ = child(STATUSCLASSNAMEW, L"", WS_VISIBLE, kStatusBarId);
    int parts[] = {-1};
    SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    LayOut(dpi_);
}

void MainWindow::LayOut(int dpi) {
    dpi_ = dpi;
    HFONT old = font_;
    font_ = CreateDesignedFont(dpi);
    for (HWND control : {versionLabel_, updateButton_, phaseLabel_, updatingLabel_, statusBar_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old) DeleteObject(old);

    // The version label sizes itself to its text.
    Place version = kVersionPlace;
    wchar_t text[64];
    const int length = GetWindowTextW(versionLabel_, text, 64);
    HDC dc = GetDC(window_);
    HGDIOBJ previous = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, previous);
    ReleaseDC(window_, dc);
    version.width = MulDiv(size.cx, 96, dpi) + 1;

    Move(picture_, kPicturePlace, dpi);
    DrawPictureOnce(Scaled(kPicturePlace.width, dpi), Scaled(kPicturePlace.height, dpi));
    Move(versionLabel_, version, dpi);
    Move(updateButton_, kButtonPlace, dpi);
    Move(progressBar_, kProgressPlace, dpi);
    Move(phaseLabel_, kPhasePlace, dpi);
    Move(updatingLabel_, kUpdatingPlace, dpi);
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
}

// Drawing the picture takes a while (it is drawn large and scaled down), so
// it is drawn once per size and repaints copy it.
void MainWindow::DrawPictureOnce(int width, int height) {
    if (pictureBitmap_) DeleteObject(pictureBitmap_);
    HDC screen = GetDC(window_);
    pictureBitmap_ = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(dc, pictureBitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawDevicePicture(dc, all);
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(window_, screen);
}

void MainWindow::StartCheckTimer(int milliseconds) {
    SetTimer(window_, kCheckTimerId, static_cast<UINT>(milliseconds), nullptr);
}

// One check at a time, never during an update: the update owns the port.
void MainWindow::CheckTimerTick() {
    KillTimer(window_, kCheckTimerId);
    if (updating_ || checkRunning_) return;
    checkRunning_ = true;
    worker_->RequestCheck();
}

void MainWindow::StartUpdate() {
    if (updating_ || !IsWindowEnabled(updateButton_)) return;
    EnableWindow(updateButton_, FALSE);
    updating_ = true;
    awaitingReturn_ = false;
    returnedUpdated_ = false;
    successShown_ = false;
    KillTimer(window_, kCheckTimerId);
    SetPhase(L"Restarting into the bootloader\u2026");
    worker_->RequestUpdate();
}

void MainWindow::Close() {
    if (!updating_) {
        DestroyWindow(window_);
        return;
    }
    ShowMessageDialog(window_, kTitle,
                      L"The firmware update is still running. Closing now would leave the device "
                      L"without working firmware; the window can be closed when the update has "
                      L"finished.",
                      DialogIcon::Warning);
}

void MainWindow::OnEvent(const WindowEvent& event) {
    using Kind = WindowEvent::Kind;
    switch (event.kind) {
        case Kind::Status:
            SetStatusText(event.text);
            break;
        case Kind::UpdateButton:
            // Offered during an update only once the update has ended.
            buttonOffered_ = event.flag;
            EnableWindow(updateButton_, buttonOffered_ && !updating_);
            break;
        case Kind::Progress:
            if (event.total == 0) {
                SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
                break;
            }
            SendMessageW(progressBar_, PBM_SETPOS,
                         static_cast<WPARAM>(event.bytes * 100 / event.total), 0);
            SetPhase(event.block < event.blocks
                         ? L"Writing block " + std::to_wstring(event.block + 1) + L" of " +
                               std::to_wstring(event.blocks) + L"\u2026"
                         : std::wstring(L"Verifying\u2026"));
            break;
        case Kind::Updating:
            SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
            ShowWindow(progressBar_, event.flag ? SW_SHOW : SW_HIDE);
            ShowWindow(updatingLabel_, event.flag ? SW_SHOW : SW_HIDE);
            if (event.flag) SetPhase(L"Waiting for the device's bootloader\u2026");
            break;
        case Kind::DeviceVersion:
            if (awaitingReturn_) {
                awaitingReturn_ = false;
                returnedUpdated_ =
                    event.version.major == carried_.major && event.version.minor == carried_.minor;
                if (!returnedUpdated_) SetPhase(L"");
            }
            break;
        case Kind::Error:
            SetPhase(L"");
            ShowMessageDialog(window_, WideText(event.caption), WideText(event.text),
                              DialogIcon::Error);
            break;
        case Kind::CheckDone:
            checkRunning_ = false;
            if (!updating_) StartCheckTimer(event.interval);
            break;
        case Kind::UpdateDone:
            updating_ = false;
            // A device that has just taken the carried firmware has nothing
            // to update; the check offers the button again if it finds otherwise.
            if (event.end == UpdateEnd::Complete) buttonOffered_ = false;
            EnableWindow(updateButton_, buttonOffered_);
            if (event.end == UpdateEnd::Complete) {
                awaitingReturn_ = true;
                SetPhase(L"Restarting the device\u2026");
            }
            if (!checkRunning_) StartCheckTimer(kCheckAfterUpdateMs);
            break;
    }
}

void MainWindow::SetStatusText(const std::string& text) {
    if (returnedUpdated_) {
        // The device is back with the carried version: said until the next change.
        returnedUpdated_ = false;
        successShown_ = true;
        successStatus_ = text;
        SetPhase(L"Updated to " + CarriedVersionText());
    } else if (successShown_ && text != successStatus_) {
        successShown_ = false;
        SetPhase(L"");
    } else if (awaitingReturn_ && text != kNotDetectedText) {
        awaitingReturn_ = false;
        SetPhase(L"");
    }
    statusText_ = text;
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(text).c_str()));
}

void MainWindow::SetPhase(const std::wstring& text) {
    SetWindowTextW(phaseLabel_, text.c_str());
}

std::wstring MainWindow::CarriedVersionText() const {
    return VersionText(carried_.major, carried_.minor);
}
