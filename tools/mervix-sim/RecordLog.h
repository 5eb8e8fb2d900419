#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The simulator's record: one JSON object per line, flushed at once so that a test can read it
// while the simulator runs. Fields in this order:
//   {"t":<ms since start>,"dev":<device or -1>,"dir":"rx"|"tx"|"event","text":"..."}
//   {"t":<ms>,"dev":<device>,"dir":"rx"|"tx","bytes":<count>}   (raw data)
class RecordLog {
  public:
    RecordLog() = default;
    ~RecordLog();
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    bool Open(const std::string& path);
    void Text(int device, const char* direction, const std::string& text);
    void Data(int device, const char* direction, std::size_t count);
    void Event(int device, const std::string& text) { Text(device, "event", text); }

  private:
    void Line(const std::string& line);
    std::FILE* file_ = nullptr;
};

// Milliseconds on the monotonic clock since the first call.
std::int64_t SimMilliseconds();
// JSON string body for 8-bit text: control and non-ASCII bytes become \u00XX.
std::string JsonEscape(const std::string& text);
