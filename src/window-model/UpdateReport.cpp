/*
 * Composes the report's text from the facts handed in, and writes it to a file. ReportText joins
 * the sections in a fixed order, each built by its own helper; both device lists become rows that
 * Table aligns. Ports and other outside strings are escaped as they enter a row or line, so Table
 * measures what is really printed. WriteReportFile returns a failure with its reason, and
 * ReportNotSavedMessage makes a sentence of such a reason.
 */
#include "window-model/UpdateReport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "common/FileByName.h"
#include "common/OutsideText.h"
#include "common/TimeStamp.h"
#include "core/FirmwareVersion.h"
#include "window-model/WindowView.h"

namespace {

// Fills a cell that has no value, so that a gap does not read as a shifted column.
constexpr char kNone[] = "-";

using DeviceRow = std::array<std::string, 5>;

std::string ModeName(DeviceMode mode) {
    return mode == DeviceMode::Application ? "application" : "bootloader";
}

// A listed device as the last check saw it; its model and version are known
// only for the one the check spoke to.
DeviceRow DeviceRowOf(const FoundDevice& device, const DeviceState& state) {
    // The state describes one device only, so it is matched to the list by port name. With two
    // devices listed and the state connected on the second one's port, the first shows "-" for
    // model and version.
    const bool spokenTo = state.kind == StateKind::Connected && state.port == device.port.name;
    return {device.usb.portPath.empty() ? kNone : PrintableText(device.usb.portPath),
            ModeName(device.mode), PrintableText(device.port.name),
            spokenTo ? ModelName(state.hardwareType) : kNone,
            spokenTo ? VersionText(state.version) : kNone};
}

// The rows under their heading, each column as wide as its widest entry.
std::string Table(const std::vector<DeviceRow>& rows) {
    // The widths need a pass of their own: the first line can be padded only when the last row has
    // been measured.
    std::array<std::size_t, 5> widths{};
    for (const DeviceRow& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    std::string text;
    for (const DeviceRow& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += " " + row[i];
            // Pads to the column's width plus one, and the next entry brings its own space, so
            // columns stand at least two apart: under "USB port" (8), an entry of 3 characters
            // gets 6 spaces here. The last column gets none, which keeps line ends free of blanks.
            if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 1, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::string DevicesText(const CheckResult& check) {
    // Asked before the list is looked at, since an empty list means "none" only after a check has
    // run.
    if (check.state.kind == StateKind::Unknown) return "Devices: no check has run yet\n";
    if (check.devices.empty()) return "Devices: none listed at the last check\n";
    // The heading is an ordinary first row, so its words count towards the column widths too.
    std::vector<DeviceRow> rows{{"USB port", "mode", "port", "model", "version"}};
    for (const FoundDevice& device : check.devices)
        rows.push_back(DeviceRowOf(device, check.state));
    return "Devices at the last check:\n" + Table(rows);
}

// Each row as the window shows it, with its whole story.
std::string RowsText(const DeviceRowsView& view) {
    std::vector<DeviceRow> rows{{"USB port", "model", "version", "state", "detail"}};
    for (const DeviceRowView& row : view.rows) {
        rows.push_back({PrintableText(row.usbPort), row.model.empty() ? kNone : row.model,
                        row.version.empty() ? kNone : PrintableText(row.version),
                        PrintableText(row.state), PrintableText(row.detail)});
    }
    return "Devices in the window's rows (" + PrintableText(view.status) + "):\n" + Table(rows);
}

std::string CheckText(const DeviceState& state) {
    if (state.kind == StateKind::Unknown) return "Last check: none yet\n";
    std::string text =
        "Last check: " + std::string(RowOf(state.kind).name) + " (" + StatusSentence(state) + ")\n";
    if (!state.accessHint.empty()) text += "  " + PrintableText(state.accessHint) + "\n";
    return text;
}

// Each line of a text that may hold line breaks, indented and escaped.
std::string IndentedLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // The "<=" lets an empty last line through: "a\nb" gives two lines, "a\n" gives two with the
    // second empty, and an empty text gives one. The loop ends because start moves past the size
    // after the last part.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Escaped after the split, so that the text's own line breaks still divide it.
        out += "  " + PrintableText(std::string_view(text).substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string UpdateText(const std::optional<RecordedUpdate>& update) {
    if (!update) return "Last update: none since the window was opened\n";
    std::string text = "Last update: started " + UtcTimeStamp(update->startedAt) + "\n";
    text += "Phases:";
    for (std::size_t i = 0; i < update->phases.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::string(PhaseName(update->phases[i]));
    if (update->phases.empty()) text += " none";
    text += "\n";
    // Without an outcome the recorded update has not ended, and the report says so.
    if (update->outcome) {
        text += "End: " + std::string(RowOf(update->outcome->end).name) + "\n";
        // The same words as in the window's failure dialog. An empty message is skipped, as
        // IndentedLines would make a blank line of it.
        const std::string message = UpdateEndWindowMessage(*update->outcome, WindowRetry);
        if (!message.empty()) text += IndentedLines(message);
    } else {
        text += "End: not yet\n";
    }
    text += "Exchanges with the device:\n";
    for (const std::string& line : update->trace) text += "  " + PrintableText(line) + "\n";
    return text;
}

}  // namespace

std::string ReportText(const ReportFacts& facts) {
    std::string text = std::string(WindowTitle) + " report\n";
    text += "Made: " + UtcTimeStamp(facts.madeAt) + "\n";
    // The version macro must be a string literal, because it is joined to its neighbours at
    // compile time.
    text += "Updater: " MERVIX_UPDATER_VERSION ", carrying firmware " +
            VersionText(CarriedFirmwareVersion) + "\n";
    text += "System: " + PrintableText(facts.system) + "\n\n";
    // The rows come before the last check and only while the window shows them.
    if (facts.rows && facts.rows->shown) text += RowsText(*facts.rows);
    text += DevicesText(facts.lastCheck);
    text += CheckText(facts.lastCheck.state);
    text += "\n" + UpdateText(facts.lastUpdate);
    return text;
}

std::string ReportFileName(std::chrono::system_clock::time_point madeAt) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(madeAt);
    // Called on the window's thread only.
    const std::tm* local = std::localtime(&seconds);
    // Stays the name when the local time cannot be told. A dated name with a four-digit year takes
    // 35 characters, well within the buffer.
    char name[64] = "mervix-report.txt";
    if (local) std::strftime(name, sizeof name, "mervix-report-%Y-%m-%d-%H%M%S.txt", local);
    return name;
}

ReportFileWrite WriteReportFile(const std::string& path, const std::string& text) {
    // Cleared so that an error left by an earlier call is not given as the reason; if it is still
    // 0 after a failure, a general sentence stands in.
    errno = 0;
    std::FILE* file = OpenFileByName(path, "wb");
    if (file != nullptr) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Closed first, whatever fwrite returned, so the file is never left open. Buffered bytes
        // may reach the disk only now, so a full disk can show up here, and both results must be
        // good.
        if (std::fclose(file) == 0 && whole) return {ReportWrite::Written, {}};
    }
    const int error = errno;
    return {ReportWrite::Failed, error != 0 ? std::generic_category().message(error)
                                            : std::string("the file could not be written")};
}

std::string ReportNotSavedMessage(const std::string& shownPath, const std::string& reason) {
    return "The report could not be saved to " + PrintableText(shownPath) + ": " + reason + ".";
}
