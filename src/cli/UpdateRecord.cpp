/*
 * Appends one line per finished update to a file, as CSV or JSON. Open picks the format from the
 * file's name and the record keeps it for its lifetime. Append formats the entry to match, then
 * writes and flushes it under the mutex, so lines from several threads do not mix.
 */
#include "cli/UpdateRecord.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "cli/JsonLine.h"
#include "common/FileByName.h"
#include "common/OutsideText.h"

namespace {

constexpr char kCsvHeader[] =
    "time,usb_port,serial_number,model,hardware,version_before,version_after,image_version,"
    "image_crc16,end,exit_code,duration_ms\n";

// The size is compared first, because the subtraction would wrap for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Pads to four upper-case digits, so 0x1F becomes "001F".
std::string Crc16Text(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// A CSV field: quoted when it holds a separator, a quote or a line break;
// a leading character a spreadsheet would run as a formula is neutralised.
std::string CsvField(const std::string& value) {
    std::string text = value;
    // The apostrophe goes in before the test for quoting, so =a,b ends up as "'=a,b" with the
    // double quotes outermost.
    if (!text.empty() && std::strchr("=+-@", text.front()) != nullptr) text.insert(0, "'");
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The order of the fields must match kCsvHeader. Unknown values stay as empty fields, so that
// later ones keep their columns.
std::string CsvLine(const UpdateRecordEntry& entry) {
    const std::string fields[] = {entry.time,
                                  entry.usbPort,
                                  entry.serialNumber,
                                  entry.model,
                                  entry.hardware == 0 ? "" : std::to_string(entry.hardware),
                                  entry.versionBefore,
                                  entry.versionAfter,
                                  entry.imageVersion,
                                  Crc16Text(entry.imageChecksum),
                                  entry.end,
                                  std::to_string(entry.exitCode),
                                  std::to_string(entry.durationMs)};
    std::string line;
    for (const std::string& field : fields) {
        // The comma depends on the line already holding text, so the first field, the time, must
        // not be empty or the columns would shift.
        if (!line.empty()) line += ',';
        line += CsvField(ValidUtf8Text(field));
    }
    return line + "\n";
}

// Unlike the CSV line, an unknown value leaves its key out altogether.
std::string JsonRecordLine(const UpdateRecordEntry& entry) {
    JsonLine line;
    line.Text("time", entry.time).Text("usb_port", ValidUtf8Text(entry.usbPort));
    if (!entry.serialNumber.empty()) line.Text("serial_number", ValidUtf8Text(entry.serialNumber));
    if (!entry.model.empty()) line.Text("model", entry.model);
    if (entry.hardware != 0) line.Number("hardware", entry.hardware);
    if (!entry.versionBefore.empty()) line.Text("version_before", entry.versionBefore);
    if (!entry.versionAfter.empty()) line.Text("version_after", entry.versionAfter);
    if (!entry.imageVersion.empty()) line.Text("image_version", entry.imageVersion);
    line.Text("image_crc16", Crc16Text(entry.imageChecksum))
        .Text("end", entry.end)
        .Number("exit_code", entry.exitCode)
        .Number("duration_ms", entry.durationMs);
    return line.Line() + "\n";
}

}  // namespace

std::unique_ptr<UpdateRecord> UpdateRecord::Open(const std::string& path, std::string& error) {
    std::FILE* file = OpenFileByName(path, "ab");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    const bool csv = EndsWith(path, ".csv") || EndsWith(path, ".CSV");
    // The record owns the file from here on, so the early return below closes it through the
    // destructor.
    std::unique_ptr<UpdateRecord> record(new UpdateRecord(file, csv));
    // A new CSV file starts with the names of its columns.
    if (csv && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0) {
        // Position 0 at the end means an empty file; one that already has lines gets no second
        // header.
        if (std::fputs(kCsvHeader, file) < 0 || std::fflush(file) != 0) {
            error = std::strerror(errno);
            return nullptr;
        }
    }
    return record;
}

UpdateRecord::~UpdateRecord() {
    std::fclose(file_);
}

bool UpdateRecord::Append(const UpdateRecordEntry& entry) {
    // Formatting touches only the entry and the unchanging csv_, so it can stay outside the lock.
    const std::string line = csv_ ? CsvLine(entry) : JsonRecordLine(entry);
    const std::lock_guard<std::mutex> hold(mutex_);
    // fputs may only fill the buffer; the flush makes a full disk show up in this call's result.
    return std::fputs(line.c_str(), file_) >= 0 && std::fflush(file_) == 0;
}

std::string RecordTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
