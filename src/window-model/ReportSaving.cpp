/*
 * Builds the report before asking for its place, so time spent in the dialog does not change what
 * it says.
 */
#include "window-model/ReportSaving.h"

#include <chrono>

#include "window-model/SystemName.h"
#include "window-model/UpdateReport.h"

void SaveReport(WindowModel& model, const std::optional<RecordedUpdate>& lastUpdate,
                const AskReportPlace& ask, const std::optional<DeviceRowsView>& rows) {
    // One clock reading serves both the report and its proposed name, so they agree.
    const auto now = std::chrono::system_clock::now();
    const std::string report = ReportText({now, SystemName(), model.LastCheck(), lastUpdate, rows});
    const std::string place = ask(ReportFileName(now));
    if (place.empty()) return;
    const ReportFileWrite written = WriteReportFile(place, report);
    if (written.result == ReportWrite::Written) return;
    model.ReportNotSaved(place, written.reason);
}
