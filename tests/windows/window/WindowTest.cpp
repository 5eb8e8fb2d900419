// Drives mervix-updater.exe from outside, as its user would see it: starts
// it, finds its window, reads its controls with plain Win32 calls and clicks
// with posted messages. One scenario per run; the driver script sets up the
// simulated device for it.
//
// Usage: window_test.exe SCENARIO UPDATER.EXE CARRIED DEVICE [PICTURE_DIR]
//   SCENARIO  no-device | older | up-to-date | downgrade | two-devices |
//             update | failed-update
//   CARRIED   the version the updater carries ("3.33"); DEVICE the device's
//   PICTURE_DIR  where the pictures of the idle window, the update and the
//                failure dialog go (BMP)
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "WindowProbe.h"
#include "window-win32/ControlIds.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

void CheckText(const std::wstring& seen, const std::wstring& expected, const std::string& what) {
    Check(seen == expected,
          what + ": \"" + Narrow(seen) + "\"" +
              (seen == expected ? "" : " (expected \"" + Narrow(expected) + "\")"));
}

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls until `done` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto start = Clock::now();
    while (!done()) {
        if (MillisecondsSince(start) > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

struct Updater {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    HWND Control(int id) const { return GetDlgItem(window, id); }
    std::wstring Status() const { return StatusBarText(Control(kStatusBarId)); }
    bool ButtonEnabled() const { return IsWindowEnabled(Control(kUpdateButtonId)); }
    HWND Dialog() const { return FindProcessWindow(process.dwProcessId, kMessageDialogClass); }
};

bool Start(Updater& updater, const std::wstring& path, const std::wstring& parameters) {
    std::wstring command = L"\"" + path + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &updater.process))
        return false;
    return WaitFor(
        [&] {
            updater.window = FindProcessWindow(updater.process.dwProcessId, kMainWindowClass);
            return updater.window != nullptr;
        },
        20000);
}

void CloseAndCheckExit(Updater& updater) {
    PostMessageW(updater.window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(updater.process.hProcess, 15000) == WAIT_OBJECT_0;
    DWORD code = 1;
    GetExitCodeProcess(updater.process.hProcess, &code);
    Check(ended && code == 0, "closes and exits with code 0");
    if (!ended) TerminateProcess(updater.process.hProcess, 1);
    CloseHandle(updater.process.hThread);
    CloseHandle(updater.process.hProcess);
}

void CheckDesignedWindow(const Updater& updater, const std::wstring& path,
                         const std::wstring& carried) {
    CheckText(WindowText(updater.window), L"MERVIX Updater", "title");
    RECT client{};
    GetClientRect(updater.window, &client);
    Check(client.right == 274 && client.bottom == 226,
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    const LONG style = GetWindowLongW(updater.window, GWL_STYLE);
    Check((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX) &&
              !(style & WS_THICKFRAME),
          "fixed frame with system menu and minimise box only");
    CheckText(WindowText(updater.Control(kVersionLabelId)), L"Version " + carried, "version label");
    CheckText(WindowText(updater.Control(kUpdateButtonId)), L"Update Firmware", "button caption");
    const HWND notice = updater.Control(kUpdatingLabelId);
    // Hidden, the notice holds no text that a screen reader could find.
    CheckText(WindowText(notice), L"", "notice text while hidden");
    Check(!IsWindowVisible(notice), "notice hidden");
    Check(!IsWindowVisible(updater.Control(kProgressBarId)), "progress bar hidden");
    Check(IsWindowVisible(updater.Control(kPictureId)), "device picture shown");

    // The picture must not sit under the progress bar or the notice.
    RECT picture{}, bar{}, text{}, overlap{};
    GetWindowRect(updater.Control(kPictureId), &picture);
    GetWindowRect(updater.Control(kProgressBarId), &bar);
    GetWindowRect(notice, &text);
    Check(!IntersectRect(&overlap, &picture, &bar) && !IntersectRect(&overlap, &picture, &text),
          "progress bar and notice clear of the picture");

    // Another process's icon handle cannot be read under every system: the
    // icon is checked where the window takes it from, the executable.
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(image && FindResourceW(image, L"MAINICON", MAKEINTRESOURCEW(14)),
          "executable carries the window icon");
    if (image) FreeLibrary(image);

    // Wine's version 6 of the common controls reports an older number: the
    // side-by-side path says which one the manifest brought in.
    const std::wstring controls = ModulePath(updater.process.dwProcessId, L"comctl32.dll");
    std::wstring lower = controls;
    for (wchar_t& c : lower) c = towlower(c);
    Check(lower.find(L"common-controls") != std::wstring::npos,
          "common controls 6 loaded: " + Narrow(controls));
}

bool WaitForStatus(const Updater& updater, const std::wstring& expected, int timeoutMs) {
    const bool seen = WaitFor([&] { return updater.Status() == expected; }, timeoutMs);
    CheckText(updater.Status(), expected, "status");
    return seen;
}

std::wstring Connected(const std::wstring& version) {
    return L"MERVIX-3G v" + version + L" on COM5 - connected";
}

void Picture(HWND window, const std::wstring& directory, const wchar_t* name) {
    if (directory.empty()) return;
    Check(SaveWindowPicture(window, directory + L"\\" + name), "picture " + Narrow(name));
}

// Asks the window for an answer (WM_NULL) every sample. A window that does
// not answer within a second is hung; answers slower than 100 ms are counted
// and reported with the longest, a figure for the reader rather than a bound,
// as a loaded machine can delay this program as much as the window.
constexpr int kHungMs = 1000;
constexpr int kPromptMs = 100;

struct Watch {
    long long longestAnswerMs = 0;
    int unanswered = 0;
    int slowAnswers = 0;
    int samples = 0;
    std::set<int> positions;
    bool noticeSeen = false;
    std::wstring noticeText;
    bool buttonEnabledDuringUpdate = false;

    void Sample(const Updater& updater) {
        const auto start = Clock::now();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(updater.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kHungMs, &result))
            ++unanswered;
        const long long answerMs = MillisecondsSince(start);
        if (answerMs > kPromptMs) {
            ++slowAnswers;
            std::printf("slow answer: %lld ms, phase \"%s\"%s\n", answerMs,
                        Narrow(WindowText(updater.Control(kPhaseLabelId))).c_str(),
                        updater.Dialog() ? ", dialog open" : "");
        }
        longestAnswerMs = std::max(longestAnswerMs, answerMs);
        ++samples;
        const HWND bar = updater.Control(kProgressBarId);
        if (IsWindowVisible(bar))
            positions.insert(static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)));
        const HWND notice = updater.Control(kUpdatingLabelId);
        if (IsWindowVisible(notice)) {
            noticeSeen = true;
            noticeText = WindowText(notice);
            if (updater.ButtonEnabled()) buttonEnabledDuringUpdate = true;
        }
    }
};

void CloseIsRefused(Updater& updater, Watch& watch) {
    PostMessageW(updater.window, WM_CLOSE, 0, 0);
    HWND dialog = nullptr;
    WaitFor(
        [&] {
            watch.Sample(updater);
            return (dialog = updater.Dialog()) != nullptr;
        },
        5000);
    Check(dialog != nullptr, "closing during the update shows an explanation");
    if (!dialog) return;
    const std::wstring text = WindowText(GetDlgItem(dialog, kDialogMemoId));
    Check(text.find(L"still running") != std::wstring::npos, "explanation: " + Narrow(text));
    PostMessageW(GetDlgItem(dialog, kDialogOkId), BM_CLICK, 0, 0);
    Check(WaitFor(
              [&] {
                  watch.Sample(updater);
                  return !IsWindow(dialog);
              },
              5000),
          "OK ends the explanation");
    Check(IsWindow(updater.window) &&
              WaitForSingleObject(updater.process.hProcess, 0) == WAIT_TIMEOUT,
          "the window stays open");
}

void FullUpdate(Updater& updater, const std::wstring& carried, const std::wstring& device,
                const std::wstring& pictures) {
    WaitForStatus(updater, Connected(device), 15000);
    Check(WaitFor([&] { return updater.ButtonEnabled(); }, 5000), "button enabled");
    PostMessageW(updater.Control(kUpdateButtonId), BM_CLICK, 0, 0);

    Watch watch;
    bool pictured = false;
    bool closeTried = false;
    const HWND phase = updater.Control(kPhaseLabelId);
    const bool updated = WaitFor(
        [&] {
            watch.Sample(updater);
            const int position = watch.positions.empty() ? 0 : *watch.positions.rbegin();
            if (!pictured && position >= 40) {
                Picture(updater.window, pictures, L"update.bmp");
                pictured = true;
            }
            if (!closeTried && position >= 50) {
                closeTried = true;
                CloseIsRefused(updater, watch);
            }
            return WindowText(phase) == L"Updated to v" + carried;
        },
        120000);
    std::printf(
        "figures: %d WM_NULL answers, longest %lld ms, %d over %d ms, %d unanswered; %zu "
        "distinct progress values\n",
        watch.samples, watch.longestAnswerMs, watch.slowAnswers, kPromptMs, watch.unanswered,
        watch.positions.size());
    Check(updated, "success line: \"" + Narrow(WindowText(phase)) + "\"");
    Check(watch.unanswered == 0, "the window answered throughout");
    Check(watch.noticeSeen, "notice shown during the update");
    CheckText(watch.noticeText, L"UPDATING FIRMWARE - DO NOT POWER DOWN", "notice text");
    Check(!watch.buttonEnabledDuringUpdate, "button disabled during the update");
    Check(watch.positions.size() >= 10, "progress moved through at least 10 values");
    Check(closeTried, "close tried during the update");
    CheckText(updater.Status(), Connected(carried), "device back with the carried version");
    Check(!updater.ButtonEnabled(), "button disabled once up to date");
    Check(!IsWindowVisible(updater.Control(kUpdatingLabelId)) &&
              !IsWindowVisible(updater.Control(kProgressBarId)),
          "notice and progress bar hidden again");
}

void FailedUpdate(Updater& updater, const std::wstring& device, const std::wstring& pictures) {
    WaitForStatus(updater, Connected(device), 15000);
    Check(WaitFor([&] { return updater.ButtonEnabled(); }, 5000), "button enabled");
    PostMessageW(updater.Control(kUpdateButtonId), BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    bool noticeSeen = false;
    Check(WaitFor(
              [&] {
                  noticeSeen |= IsWindowVisible(updater.Control(kUpdatingLabelId)) != 0;
                  return (dialog = updater.Dialog()) != nullptr;
              },
              20000),
          "failure dialog shown");
    if (!dialog) return;
    Sleep(300);  // painted before the picture is taken
    Picture(dialog, pictures, L"failure.bmp");
    CheckText(WindowText(dialog), L"Error", "dialog caption");
    CheckText(WindowText(GetDlgItem(dialog, kDialogMemoId)),
              L"Error entering bootloader to upgrade firmware!", "dialog text");
    const HWND ok = GetDlgItem(dialog, kDialogOkId);
    CheckText(WindowText(ok), L"OK", "dialog button");
    Check(IsWindowVisible(ok), "one button, OK");
    Check((GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU) == 0, "no title-bar icons");
    Check(!IsWindowEnabled(updater.window), "main window takes no input meanwhile");
    Check(!noticeSeen, "notice never shown");
    PostMessageW(ok, BM_CLICK, 0, 0);
    Check(WaitFor([&] { return !IsWindow(dialog); }, 5000), "OK closes the dialog");
    Check(WaitFor([&] { return updater.ButtonEnabled(); }, 5000), "button enabled again");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::printf("usage: window_test SCENARIO UPDATER.EXE CARRIED DEVICE [PICTURE_DIR]\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    const std::wstring path = argv[2];
    const std::wstring carried = argv[3];
    const std::wstring device = argv[4];
    const std::wstring pictures = argc > 5 ? argv[5] : L"";

    Updater updater;
    const std::wstring parameters = scenario == L"downgrade" ? L"/downgrade --downgrade" : L"";
    if (!Start(updater, path, parameters)) {
        std::printf("FAIL the updater's window did not appear\n");
        return 1;
    }
    if (scenario == L"no-device") {
        // With a device the first check may already have offered the update.
        Check(!updater.ButtonEnabled(), "button disabled at start");
        CheckDesignedWindow(updater, path, carried);
        WaitForStatus(updater, L"MERVIX not detected", 10000);
        Check(!updater.ButtonEnabled(), "button disabled");
        Picture(updater.window, pictures, L"idle.bmp");
    } else if (scenario == L"older") {
        WaitForStatus(updater, Connected(device), 15000);
        Check(WaitFor([&] { return updater.ButtonEnabled(); }, 3000), "button enabled");
    } else if (scenario == L"up-to-date") {
        WaitForStatus(updater, Connected(device), 15000);
        Sleep(1500);
        Check(!updater.ButtonEnabled(), "button stays disabled");
    } else if (scenario == L"downgrade") {
        WaitForStatus(updater, Connected(device), 15000);
        Check(WaitFor([&] { return updater.ButtonEnabled(); }, 3000),
              "button enabled for the same version");
    } else if (scenario == L"two-devices") {
        WaitForStatus(updater, L"ERROR: Multiple MERVIX found", 15000);
        Check(!updater.ButtonEnabled(), "button disabled");
    } else if (scenario == L"update") {
        FullUpdate(updater, carried, device, pictures);
    } else if (scenario == L"failed-update") {
        FailedUpdate(updater, device, pictures);
    } else {
        std::printf("FAIL unknown scenario\n");
        ++failures;
    }
    CloseAndCheckExit(updater);
    std::printf("%s: %d failure(s)\n", Narrow(scenario).c_str(), failures);
    return failures == 0 ? 0 : 1;
}
