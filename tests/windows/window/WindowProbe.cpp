/*
 * Looks into the windows of another process: finds them, reads their texts and focus, and examines
 * their pixels. Plain window text travels by message alone, while status bars, lists and tooltips
 * need a structure or buffer in their own process, which RemoteBuffer provides for the length of a
 * call. Messages are sent with a two-second limit, so that a hung program cannot block the caller.
 * The picture functions share CaptureWindow, which copies from the screen and therefore sees
 * whatever covers the window.
 */
#include "WindowProbe.h"

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Carries the wanted process and class into Visit, and the match back out; found stays null when
// nothing matches.
struct Search {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

// A buffer in the memory of the process that owns a window: the common
// controls fill a structure given by its address, and that address must be
// the control's own process's.
class RemoteBuffer {
  public:
    // Does not throw on failure: the members stay null, and callers must ask Opened and Allocated
    // before they use the address.
    RemoteBuffer(HWND window, SIZE_T size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                               processId);
        if (process_)
            address_ = static_cast<char*>(
                VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteBuffer() {
        // MEM_RELEASE requires a size of 0 and frees the whole block. The process handle is needed
        // for this, so it is closed afterwards.
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool Opened() const { return process_ != nullptr; }
    bool Allocated() const { return address_ != nullptr; }
    // The address at offset, as the other process sees it.
    char* At(SIZE_T offset) const { return address_ + offset; }
    bool Write(SIZE_T offset, const void* data, SIZE_T size) const {
        return WriteProcessMemory(process_, address_ + offset, data, size, nullptr) != FALSE;
    }
    // The text of at most chars - 1 characters at offset, up to its end.
    std::wstring Text(SIZE_T offset, SIZE_T chars) const {
        // Filled with zeros, so a read that copies nothing yields an empty string.
        std::vector<wchar_t> buffer(chars, L'\0');
        ReadProcessMemory(process_, address_ + offset, buffer.data(), chars * sizeof(wchar_t),
                          nullptr);
        // Ends the text even when the other process left no zero within the range.
        buffer.back() = L'\0';
        return buffer.data();
    }

  private:
    HANDLE process_ = nullptr;
    char* address_ = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[128];
    if (owner == search->process && IsWindowVisible(window) && GetClassNameW(window, name, 128) &&
        wcscmp(name, search->windowClass) == 0) {
        // The first match wins, and FALSE stops the enumeration there.
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD process, const wchar_t* windowClass) {
    Search search{process, windowClass, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return L"<no answer>";
    // One more than the length, because WM_GETTEXT counts the terminating zero in the size it is
    // given.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    // Drops the spare zero and follows the count really copied, since the text may have changed
    // between the two messages; without an answer, copied is 0 and the text is empty.
    text.resize(copied);
    return text;
}

std::wstring StatusBarText(HWND statusBar) {
    // SB_GETTEXTW is told no buffer size, so the length is asked first: 511 characters still fit
    // with their zero, while 512 or more give an empty result.
    constexpr SIZE_T kChars = 512;
    const RemoteBuffer remote(statusBar, kChars * sizeof(wchar_t));
    if (!remote.Opened()) return L"<no access>";
    DWORD_PTR result = 0;
    // The length comes back in the low word; the text is cut to the buffer.
    if (remote.Allocated() &&
        SendMessageTimeoutW(statusBar, SB_GETTEXTLENGTHW, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) &&
        LOWORD(result) < kChars &&
        SendMessageTimeoutW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(remote.At(0)),
                            SMTO_ABORTIFHUNG, 2000, &result))
        return remote.Text(0, kChars);
    return {};
}

std::wstring ListItemText(HWND list, int item, int column) {
    // The item's description and the text's buffer, in the list's process.
    constexpr SIZE_T kChars = 512;
    const RemoteBuffer remote(list, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
    if (!remote.Opened()) return L"<no access>";
    LVITEMW cell{};
    cell.iSubItem = column;
    // The text lies directly behind the structure in the same remote block. This address is valid
    // only in the list's process and must not be dereferenced here.
    cell.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof cell));
    cell.cchTextMax = static_cast<int>(kChars);
    // The message's result is the number of characters copied, and the returned text is cut to it.
    DWORD_PTR length = 0;
    if (remote.Allocated() && remote.Write(0, &cell, sizeof cell) &&
        SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                            reinterpret_cast<LPARAM>(remote.At(0)), SMTO_ABORTIFHUNG, 2000,
                            &length))
        return remote.Text(sizeof cell, kChars).substr(0, length);
    return L"<no answer>";
}

HWND FocusedControl(HWND window) {
    // GetFocus knows only the calling thread's own windows, so the focus is asked of the thread
    // that owns the window.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) return nullptr;
    return thread.hwndFocus;
}

std::wstring ModulePath(DWORD processId, const wchar_t* name) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) return {};
    HMODULE modules[512];
    DWORD needed = 0;
    std::wstring found;
    if (EnumProcessModules(process, modules, sizeof modules, &needed)) {
        // needed is in bytes and covers all modules, even those that did not fit: 4800 bytes of
        // 8-byte handles mean 600 modules, of which only the 512 stored may be read.
        const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), 512);
        for (DWORD i = 0; i < count && found.empty(); ++i) {
            wchar_t path[MAX_PATH];
            if (!GetModuleFileNameExW(process, modules[i], path, MAX_PATH)) continue;
            // Only the part after the last backslash is compared, without regard to case, but the
            // full path is returned.
            const wchar_t* base = wcsrchr(path, L'\\');
            if (_wcsicmp(base ? base + 1 : path, name) == 0) found = path;
        }
    }
    CloseHandle(process);
    return found;
}

namespace {

// The screen's pixels under a window: 24-bit rows, bottom-up, as a BMP holds them.
struct WindowPixels {
    BITMAPINFOHEADER header{};
    DWORD stride = 0;
    std::vector<unsigned char> bits;
};

WindowPixels CaptureWindow(HWND window) {
    WindowPixels pixels;
    RECT r;
    if (!GetWindowRect(window, &r)) return pixels;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run bottom-up, so the first row in memory is the window's
    // lowest.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing; the flush completes the copy before the bits are read directly.
    GdiFlush();
    pixels.header = info.bmiHeader;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    pixels.stride = ((width * 3 + 3) / 4) * 4;
    const auto* first = static_cast<const unsigned char*>(bits);
    // Copied now because the bits belong to the bitmap and go with it when it is deleted below.
    if (first) pixels.bits.assign(first, first + pixels.stride * height);
    // A bitmap must not be deleted while it is selected into a device context, so the earlier one
    // goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::wstring& path) {
    const WindowPixels pixels = CaptureWindow(window);
    if (pixels.bits.empty()) return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // The pixels follow the two headers without a gap, so the writes below must keep this order:
    // file header, info header, bits.
    file.bfOffBits = sizeof file + sizeof pixels.header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.bits.size());
    bool saved = false;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        saved = WriteFile(out, &file, sizeof file, &written, nullptr) &&
                WriteFile(out, &pixels.header, sizeof pixels.header, &written, nullptr) &&
                WriteFile(out, pixels.bits.data(), static_cast<DWORD>(pixels.bits.size()), &written,
                          nullptr);
        CloseHandle(out);
    }
    return saved;
}

namespace {

struct TipSearch {
    DWORD process;
    HWND owner;
    std::vector<HWND> found;
};

// Gathers every tooltip window the owner has, visible or not, so the enumeration always goes on.
BOOL CALLBACK VisitTip(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TipSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64];
    if (process == search->process && GetWindow(window, GW_OWNER) == search->owner &&
        GetClassNameW(window, name, 64) && _wcsicmp(name, TOOLTIPS_CLASSW) == 0)
        search->found.push_back(window);
    return TRUE;
}

}  // namespace

std::wstring ToolTipText(HWND owner, HWND tool) {
    TipSearch search{0, owner, {}};
    GetWindowThreadProcessId(owner, &search.process);
    EnumWindows(VisitTip, reinterpret_cast<LPARAM>(&search));
    // The tool's description and the text's buffer, in the window's process.
    constexpr SIZE_T kChars = 1024;
    const RemoteBuffer remote(owner, sizeof(TOOLINFOW) + kChars * sizeof(wchar_t));
    if (!remote.Opened()) return L"<no access>";
    std::wstring text;
    for (HWND tip : search.found) {
        if (!remote.Allocated()) break;
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        info.hwnd = owner;
        // A tool is looked up by hwnd and uId together; here the id is the control's own handle,
        // so only tools registered that way are found.
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = reinterpret_cast<wchar_t*>(remote.At(sizeof info));
        // Written over the start of the text buffer for each tooltip, so that one without this
        // tool reads as empty and not as what an earlier one left.
        const wchar_t empty = L'\0';
        DWORD_PTR result = 0;
        if (!remote.Write(0, &info, sizeof info) ||
            !remote.Write(sizeof info, &empty, sizeof empty) ||
            !SendMessageTimeoutW(tip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote.At(0)),
                                 SMTO_ABORTIFHUNG, 2000, &result))
            continue;
        text = remote.Text(sizeof info, kChars);
        if (!text.empty()) break;
    }
    return text;
}

int PixelsNear(HWND window, COLORREF colour, int tolerance) {
    const WindowPixels pixels = CaptureWindow(window);
    int matching = 0;
    for (std::size_t row = 0; row + pixels.stride <= pixels.bits.size(); row += pixels.stride) {
        for (LONG x = 0; x < pixels.header.biWidth; ++x) {
            // Each pixel is stored as blue, green, red. With a tolerance of 10, a wanted red of
            // 200 accepts 190 to 210, and all three channels must fit.
            const unsigned char* bgr = &pixels.bits[row + static_cast<std::size_t>(x) * 3];
            if (std::abs(bgr[2] - GetRValue(colour)) <= tolerance &&
                std::abs(bgr[1] - GetGValue(colour)) <= tolerance &&
                std::abs(bgr[0] - GetBValue(colour)) <= tolerance)
                ++matching;
        }
    }
    return matching;
}

std::string ShownSystemPicture(HWND window) {
    const WindowPixels pixels = CaptureWindow(window);
    int red = 0;
    int yellow = 0;
    for (std::size_t row = 0; row + pixels.stride <= pixels.bits.size(); row += pixels.stride) {
        for (LONG x = 0; x < pixels.header.biWidth; ++x) {
            const unsigned char* bgr = &pixels.bits[row + static_cast<std::size_t>(x) * 3];
            // Green separates the two counts: (220, 50, 50) is red and (255, 200, 0) is yellow,
            // while a green from 100 to 150 counts as neither.
            const int b = bgr[0], g = bgr[1], r = bgr[2];
            if (r > 180 && g < 100 && b < 100) ++red;
            if (r > 180 && g > 150 && b < 100) ++yellow;
        }
    }
    // More than 20 pixels are needed, so a few stray ones do not count. Red must also outnumber
    // yellow: 30 red and 25 yellow give "error", 25 red and 30 yellow "warning".
    if (red > 20 && red > yellow) return "error";
    if (yellow > 20) return "warning";
    return "none";
}
