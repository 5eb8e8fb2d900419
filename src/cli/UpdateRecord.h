#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// One device update as the record keeps it. Texts left empty are unknown.
struct UpdateRecordEntry {
    std::string time;  // when it ended, UTC, "2026-12-17T20:31:07Z"
    std::string usbPort;
    std::string serialNumber;
    std::string model;
    int hardware = 0;  // 0: unknown
    std::string versionBefore;
    std::string versionAfter;
    std::string imageVersion;
    std::uint16_t imageChecksum = 0;
    std::string end;
    int exitCode = 0;
    std::int64_t durationMs = 0;
};

// The file of --record: one line per device update, appended and flushed as
// each update ends, so a run that is killed keeps every line written before.
// JSON lines, or CSV with a header line when the file's name ends in ".csv".
// An existing file is appended to, never truncated. Safe to share between
// workers.
class UpdateRecord {
  public:
    // nullptr when the file cannot be opened for appending; error then says why.
    static std::unique_ptr<UpdateRecord> Open(const std::string& path, std::string& error);
    ~UpdateRecord();
    UpdateRecord(const UpdateRecord&) = delete;
    UpdateRecord& operator=(const UpdateRecord&) = delete;

    // False when the line could not be written whole.
    bool Append(const UpdateRecordEntry& entry);

  private:
    UpdateRecord(std::FILE* file, bool csv) : file_(file), csv_(csv) {}

    std::mutex mutex_;
    std::FILE* file_;
    bool csv_;
};

// The time now as a record gives it.
std::string RecordTimeNow();
