#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/LastUpdateRecord.h"
#include "window-model/DeviceRowsView.h"
#include "window-model/WindowModel.h"

// Where the user wants the report: the face's save dialog, opened with the
// proposed file name; the path as the system's file calls take it (UTF-8 on
// Windows), empty when the user cancels.
using AskReportPlace = std::function<std::string(const std::string& proposedName)>;

// What "Save report…" does in every window: makes the report now from the
// model's last check, the device thread's last update and the rows where
// several devices are shown, asks where to save it, writes it there, and
// puts a failure to write into the model's view (the window renders it
// next).
void SaveReport(WindowModel& model, const std::optional<RecordedUpdate>& lastUpdate,
                const AskReportPlace& ask, const std::optional<DeviceRowsView>& rows = {});
