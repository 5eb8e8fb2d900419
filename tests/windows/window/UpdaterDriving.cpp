/*
 * Runs another program from start to exit and prints a line for each check on the way. Start fills
 * the Updater with the process and its main window, which the other calls then use;
 * CloseAndCheckExit comes last, since it closes the process handles. Waits poll through WaitFor,
 * and failed checks add to the one counter behind Failures.
 */
#include "UpdaterDriving.h"

#include <cstdio>

#include "ReportDriver.h"
#include "WindowProbe.h"
#include "common/WideText.h"

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++Failures();
}

void CheckText(const std::wstring& seen, const std::wstring& expected, const std::string& what) {
    Check(seen == expected,
          what + ": \"" + Utf8Text(seen) + "\"" +
              (seen == expected ? "" : " (expected \"" + Utf8Text(expected) + "\")"));
}

int& Failures() {
    static int failures = 0;
    return failures;
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto start = Clock::now();
    while (!done()) {
        // Tested after done, so even a timeout of 0 gives the condition one try.
        if (MillisecondsSince(start) > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

void PressKey(HWND control, UINT key) {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    // The low word is the repeat count, 1, and the scan code starts at bit 16; the release sets
    // bits 30 and 31 too. Scan code 0x1C gives 0x001C0001 down and 0xC01C0001 up.
    PostMessageW(control, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(control, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
}

std::wstring Updater::Status() const {
    return StatusBarText(Control(kStatusBarId));
}

HWND Updater::Dialog() const {
    return FindProcessWindow(process.dwProcessId, kMessageDialogClass);
}

bool Start(Updater& updater, const std::wstring& path, const std::wstring& parameters) {
    // CreateProcessW may write to its command line, hence a string of its own; the quotes keep a
    // path with spaces one argument.
    std::wstring command = L"\"" + path + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &updater.process))
        return false;
    // Generous: a loaded machine can take long to start a Wine program.
    const bool shown = WaitFor(
        [&] {
            updater.window = FindProcessWindow(updater.process.dwProcessId, kMainWindowClass);
            return updater.window != nullptr;
        },
        60000);
    DWORD code = 0;
    if (!shown && GetExitCodeProcess(updater.process.hProcess, &code) && code != STILL_ACTIVE)
        std::printf("the updater ended with code %lu before its window appeared\n", code);
    return shown;
}

void CloseAndCheckExit(Updater& updater) {
    PostMessageW(updater.window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(updater.process.hProcess, 15000) == WAIT_OBJECT_0;
    // Starts as a failure, so an exit code that cannot be read does not pass for 0.
    DWORD code = 1;
    GetExitCodeProcess(updater.process.hProcess, &code);
    Check(ended && code == 0, "closes and exits with code 0");
    if (!ended) TerminateProcess(updater.process.hProcess, 1);
    CloseHandle(updater.process.hThread);
    CloseHandle(updater.process.hProcess);
}

bool SaveReportAs(DWORD process, const std::wstring& path, std::wstring& proposed) {
    const bool answered = AnswerSaveDialog(process, path, proposed, 10000);
    Check(answered, "the save dialog shows");
    // Existence is the whole test, so path must name no file beforehand, as FreshReportPath
    // arranges.
    const bool saved =
        answered &&
        WaitFor([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
    Check(saved, "the report is saved at " + Utf8Text(path));
    return saved;
}
