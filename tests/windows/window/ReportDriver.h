#pragma once

#include <windows.h>

#include <string>

// The report the updater saves, driven from outside as its user does: the
// system's save dialog answered, the file read back.

// Waits up to timeoutMs for the updater's save dialog, notes the file name
// it proposes, types `path` into it and presses Save; false when no save
// dialog showed.
bool AnswerSaveDialog(DWORD process, const std::wstring& path, std::wstring& proposed,
                      int timeoutMs);

// A fresh file name in the temporary folder for a report; no file yet.
std::wstring FreshReportPath(const std::wstring& name);

// The bytes of a file, empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// The report's line that starts with `start`, without it; empty when none.
std::string ReportLine(const std::string& report, const std::string& start);
