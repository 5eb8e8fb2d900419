#pragma once

#include <windows.h>

#include <string>

// Adds "Save report…" to the window's system menu; choosing it sends the
// window WM_SYSCOMMAND with kSaveReportCommand.
void AddReportToSystemMenu(HWND window);

// Asks the user where to save the window's report, in the system's save
// dialog starting in the documents folder with fileName; empty when the
// user cancels.
std::wstring AskReportPath(HWND owner, const std::string& fileName);
