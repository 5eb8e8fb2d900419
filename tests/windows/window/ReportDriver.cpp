/*
 * Fills in another process's save dialog through window messages and reads back the file it
 * leaves. AnswerSaveDialog polls for the dialog, sets the path and clicks the button;
 * FreshReportPath supplies a path with no file behind it, and ReadFileBytes returns text that
 * ReportLine can search.
 */
#include "ReportDriver.h"

#include <dlgs.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "WindowProbe.h"

namespace {

// The file name box: a combo box in the system's dialog, an edit box in
// older ones.
HWND FileNameBox(HWND dialog) {
    for (int id : {cmb13, edt1}) {
        if (HWND box = GetDlgItem(dialog, id)) return box;
    }
    return nullptr;
}

}  // namespace

bool AnswerSaveDialog(DWORD process, const std::wstring& path, std::wstring& proposed,
                      int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The common dialogs' class.
        const HWND dialog = FindProcessWindow(process, L"#32770");
        if (dialog && FileNameBox(dialog)) {
            HWND box = FileNameBox(dialog);
            // Messages, not GetWindowText and SetWindowText, which do not
            // reach a control of another process.
            proposed = WindowText(box);
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            // Posted, so this returns without waiting for the click to be handled; the path was
            // sent, so it is already in the box by then.
            PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            return true;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return false;
        Sleep(20);
    }
}

std::wstring FreshReportPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path =
        std::wstring(folder) + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(path.c_str());
    return path;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string ReportLine(const std::string& report, const std::string& start) {
    const std::size_t at = report.find("\n" + start);
    if (at == std::string::npos) return {};
    // For start "Port: " in "A\nPort: COM5\nB", at is 1 and from is 8, so "COM5" comes back; with
    // no further newline, the rest of the report does.
    const std::size_t from = at + 1 + start.size();
    return report.substr(from, report.find('\n', from) - from);
}
