#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "window-win32/ControlIds.h"

// What the window test programs share: checks printed as they pass or
// fail, waits that poll, and the updater started, found and closed as its
// user would.

// Prints the check's result; a failure is counted.
void Check(bool ok, const std::string& what);
void CheckText(const std::wstring& seen, const std::wstring& expected, const std::string& what);
// The failed checks so far, and the failures the caller adds.
int& Failures();

using Clock = std::chrono::steady_clock;
long long MillisecondsSince(Clock::time_point start);
// Polls until `done` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// A key pressed and let go on control, through the window's message loop
// as the keyboard's messages come.
void PressKey(HWND control, UINT key);

struct Updater {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    HWND Control(int id) const { return GetDlgItem(window, id); }
    std::wstring Status() const;
    bool ButtonEnabled() const { return IsWindowEnabled(Control(kUpdateButtonId)); }
    HWND Dialog() const;
};

// Starts the updater with parameters and waits for its window; false when
// it does not show.
bool Start(Updater& updater, const std::wstring& path, const std::wstring& parameters);
// Answers the updater's save dialog with `path` and waits for the file;
// checks both.
bool SaveReportAs(DWORD process, const std::wstring& path, std::wstring& proposed);
// Asks the window to close, and checks that the updater ends with code 0.
void CloseAndCheckExit(Updater& updater);
