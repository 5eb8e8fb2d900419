/*
 * Writes the record as JSON lines and supplies the clock and the escaping that the plug events use
 * too. Text and Data each build a complete object, and Line is the one place that writes it, or
 * drops it when no file is open.
 */
#include "RecordLog.h"

#include <chrono>

std::int64_t SimMilliseconds() {
    using Clock = std::chrono::steady_clock;
    // Set during the first call only, so all later times count from that one moment.
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string JsonEscape(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

RecordLog::~RecordLog() {
    if (file_) std::fclose(file_);
}

bool RecordLog::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void RecordLog::Text(int device, const char* direction, const std::string& text) {
    // Only the text is escaped, so direction must be a plain word.
    Line("{\"t\":" + std::to_string(SimMilliseconds()) + ",\"dev\":" + std::to_string(device) +
         ",\"dir\":\"" + direction + "\",\"text\":\"" + JsonEscape(text) + "\"}");
}

void RecordLog::Data(int device, const char* direction, std::size_t count) {
    Line("{\"t\":" + std::to_string(SimMilliseconds()) + ",\"dev\":" + std::to_string(device) +
         ",\"dir\":\"" + direction + "\",\"bytes\":" + std::to_string(count) + "}");
}

void RecordLog::Line(const std::string& line) {
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
