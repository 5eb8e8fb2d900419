/*
 * Adds a report command to a window's system menu and asks for the file the report should go to.
 * Neither function writes the report: the first only adds the entry, the second only returns a
 * path.
 */
#include "window-win32/ReportFile.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "common/WideText.h"
#include "window-model/WindowView.h"
#include "window-win32/ControlIds.h"

void AddReportToSystemMenu(HWND window) {
    // FALSE gets the window's own copy of the menu, which may be changed; TRUE would reset it to
    // the default.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSaveReportCommand, WideText(SaveReportLabel).c_str());
}

std::wstring AskReportPath(HWND owner, const std::string& fileName) {
    wchar_t documents[MAX_PATH] = L"";
    const bool haveDocuments = SUCCEEDED(
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents));
    // Long enough for any path the dialog may return.
    std::vector<wchar_t> path(32768, L'\0');
    const std::wstring proposed = WideText(fileName);
    // copy() adds no terminator; the zero-filled buffer and the last place held back supply it.
    proposed.copy(path.data(), path.size() - 1);
    // Each part of the filter ends in a NUL, the whole in another.
    std::wstring filter = WideText(ReportFileKind) + L" (*.txt)";
    // Added as a single character, since a literal with a NUL inside would be cut off there.
    filter += L'\0';
    filter += L"*.txt";
    filter += L'\0';
    const std::wstring title = WideText(SaveReportTitle);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = haveDocuments ? documents : nullptr;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    // A failure of the dialog returns empty too, just as a cancel does.
    if (!GetSaveFileNameW(&dialog)) return {};
    return path.data();
}
