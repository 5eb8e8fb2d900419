#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// --log FILE: the run's JSON events and exchange trace, appended to a file
// with the time of every line, for scripts run unattended. The workers of
// several devices write at once; each line is written whole.
class RunLog {
  public:
    // file: open for appending; err: where a failed write is told, once.
    RunLog(std::FILE* file, std::string path, std::FILE* err);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // "<UTC time> <text>", flushed at once so a stopped run keeps its lines.
    void Line(std::string_view text);

  private:
    std::mutex mutex_;
    std::FILE* file_;
    std::string path_;
    std::FILE* err_;
    bool failed_ = false;
};

// The log opened, or why it cannot be written.
struct RunLogOpening {
    std::unique_ptr<RunLog> log;
    std::string failure;  // the system's words: "Is a directory", ...
};

// Opens path for appending, never truncating it. A new file is readable and
// writable by its owner only (the trace holds the device's replies). A
// directory, a read-only file or one that cannot be created is refused.
RunLogOpening OpenRunLog(const std::string& path, std::FILE* err);

// One file per platform: the file opened for appending (created with mode
// 0600 where there are modes), or nullptr and failure set.
std::FILE* OpenForAppending(const std::string& path, std::string& failure);
