#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/DeviceThread.h"
#include "core/LastUpdateRecord.h"
#include "window-model/DeviceRowsView.h"

// What a window's report is made of: when it is made, the system it runs
// on, the last check the window showed and the last update the device
// thread recorded.
struct ReportFacts {
    std::chrono::system_clock::time_point madeAt;
    std::string system;
    CheckResult lastCheck;  // state Unknown before the first check
    std::optional<RecordedUpdate> lastUpdate;
    // The rows, while several devices are shown as such: their own threads
    // check them, not the last check above.
    std::optional<DeviceRowsView> rows;
};

// The report a device's owner saves and sends to support, as plain text:
// the updater's and the carried firmware's versions, the system, the time,
// the devices and state of the last check, and the last update's phases,
// exchanges and end. Every text from outside the updater is escaped.
std::string ReportText(const ReportFacts& facts);

// "mervix-report-2026-12-17-230512.txt": the moment in local time, as the
// owner finds it in a folder.
std::string ReportFileName(std::chrono::system_clock::time_point madeAt);

enum class ReportWrite { Written, Failed };

struct ReportFileWrite {
    ReportWrite result = ReportWrite::Failed;
    std::string reason;  // the system's words, when Failed
};

// Writes the report to path (UTF-8 on Windows), replacing a file of that name.
ReportFileWrite WriteReportFile(const std::string& path, const std::string& text);

// The sentence of the dialog that says a report was not saved.
std::string ReportNotSavedMessage(const std::string& shownPath, const std::string& reason);
