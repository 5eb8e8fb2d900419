#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/DeviceStatus.h"
#include "cli/ExitCode.h"
#include "cli/ProgressBar.h"

// Everything the tool tells its user. Text: status lines and results on
// standard output; notices, progress and failures on standard error. JSON:
// one object per event on standard output, each line flushed at once; the
// last one is the end with its exit code.
class Report {
  public:
    Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal);

    // A check's status and, when connected, whether an update is offered.
    // carried is the version of the image to write; nullopt when unknown.
    void Status(const DeviceStatus& status, const std::optional<FirmwareVersion>& carried);
    // A check while waiting for the device to return (text: connected only).
    void ReturnStatus(const DeviceStatus& status);
    void Notice(const std::string& text);
    void Progress(const UpdateProgress& progress);
    // Ends a redrawn progress bar's line.
    void ProgressDone();
    // The end: its name, exit code and a sentence (text: standard output for
    // success and "up to date", standard error otherwise; none when empty).
    void End(std::string_view name, ExitCode code, const std::string& message);

  private:
    void Out(const std::string& line);
    void Err(const std::string& line);

    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    bool errIsTerminal_;
    bool barShown_ = false;
};
