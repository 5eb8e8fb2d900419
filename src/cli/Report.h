#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/JsonLine.h"
#include "cli/ProgressBar.h"
#include "cli/RunLog.h"
#include "cli/SharedOutput.h"
#include "cli/TraceOutput.h"
#include "core/DeviceState.h"
#include "core/ExitCode.h"
#include "core/UpdateObserver.h"
#include "discovery/DevicePort.h"
#include "package/Metainfo.h"

// Everything the tool tells its user. Text: status lines and results on
// standard output; notices, progress and failures on standard error. JSON:
// one object per event on standard output, each line flushed at once; the
// last one is the end with its exit code. Keys are snake_case and versions
// are bare numbers ("3.30"): the "v" belongs to sentences. With a log:
// the JSON events and the exchange trace also into the log, whatever the
// output.
//
// One of several devices updated at once reports through the shared output:
// its text lines start with its name (its USB port path), its JSON events
// carry it as "usb_port", and on a terminal its notices and progress fill its
// line of the board.
// The widths of the columns of "list" that vary from device to device.
struct ListColumns {
    std::size_t usbPort = 0;
    std::size_t port = 0;
};

// How the devices of a run on every device ended, for the run's end line.
struct DeviceCounts {
    int updated = 0;
    int repaired = 0;
    int upToDate = 0;
    int failed = 0;
};

class Report {
  public:
    Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal);
    Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal, std::string device,
           SharedOutput& shared);

    // Quiet text: only the end's message and errors, and the status where it
    // is the result (statusIsResult).
    void SetQuiet(bool statusIsResult);
    // Verbose: every exchange with the device on standard error, through the
    // trace that Trace() then returns.
    void SetVerbose();
    // The JSON events and the exchange trace also into log, which outlives
    // this report and those made from it.
    void SetLog(RunLog& log);
    // The exchange trace, when verbose or logging; else nullptr.
    SerialTrace* Trace() { return trace_ ? &trace_->Trace() : nullptr; }
    // The terminal's width, which the redrawn progress bar keeps within.
    void SetColumns(int columns) { columns_ = columns; }

    // A check's state and, when connected, whether an update is offered.
    // carried is the version of the image to write; nullopt when unknown.
    void Status(const DeviceState& state, const std::optional<FirmwareVersion>& carried);
    // A check whose result is only the device's state, with no update offer.
    void CheckedStatus(const DeviceState& state);
    // A check while waiting for the device to return (text: connected only).
    void ReturnStatus(const DeviceState& state);
    void Notice(const std::string& text);
    // The release a firmware package brings, before it is written: its
    // version and the first line of its notes ("What's new in v3.34: ...").
    void Release(const Metainfo& package);
    // Asks the user to unplug the device and plug it back in, even when
    // quiet: the update waits for it up to waitSeconds.
    void ReplugRequest(const std::string& text, int waitSeconds);
    // A step of the update begins (JSON only; the text shows the notice).
    void Phase(UpdatePhase phase);
    void Progress(const UpdateProgress& progress);
    // Ends a redrawn progress bar's line.
    void ProgressDone();
    // The end: its name, exit code and a sentence (text: standard output for
    // success and "up to date", standard error otherwise; none when empty).
    void End(std::string_view name, ExitCode code, const std::string& message);
    // The end of a run on every device, with how many devices came to what:
    // a line of fixed size whatever their number, for the management tools
    // that keep only the last line of a run.
    void End(std::string_view name, ExitCode code, const std::string& message,
             const DeviceCounts& counts);

    // One line of "list": the device as the registry tells it and, when it
    // answered, what it said; when it could not be asked, why. Its columns
    // at least as wide as given, so the lines of a list align.
    void Device(const FoundDevice& device, const DeviceState* state,
                const ListColumns& columns = {});
    // A watched device arrived, left or changed its mode ("arrived", "left",
    // "changed"); device is null for one that left.
    void PortChange(std::string_view change, const FoundDevice* device);
    // The end of a watch: how many updates came to what.
    void WatchSummary(int updated, int repaired, int upToDate, int failed);
    // After several devices: one device's outcome in one line.
    void Summary(const std::string& device, std::string_view name, ExitCode code,
                 const std::string& text);

    // The report of one of several devices, into the shared output.
    Report ForDevice(std::string device, SharedOutput& shared) const {
        Report report(json_, out_, err_, errIsTerminal_, std::move(device), shared);
        report.quiet_ = quiet_;
        report.dropStatus_ = dropStatus_;
        report.columns_ = columns_;
        report.verbose_ = verbose_;
        report.log_ = log_;
        report.StartTrace();
        return report;
    }
    bool Json() const { return json_; }
    bool ErrIsTerminal() const { return errIsTerminal_; }
    std::FILE* OutStream() const { return out_; }
    std::FILE* ErrStream() const { return err_; }

    // The last end reported: its name and exit code.
    const std::string& EndName() const { return endName_; }
    ExitCode EndCode() const { return endCode_; }

  private:
    void Out(const std::string& line);
    void Err(const std::string& line);
    JsonLine Event(std::string_view name) const;
    // Whether JSON events are made: for standard output or for the log.
    bool Events() const { return json_ || log_ != nullptr; }
    // The event into the log, and on standard output with --json.
    void Emit(const JsonLine& event);
    void EndLine(std::string_view name, ExitCode code, const std::string& message,
                 const DeviceCounts* counts);
    void StartTrace();
    JsonLine StatusLine(const DeviceState& state) const;

    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    bool errIsTerminal_;
    bool barShown_ = false;
    std::string device_;
    SharedOutput* shared_ = nullptr;
    std::string endName_;
    ExitCode endCode_ = ExitCode::Internal;
    bool quiet_ = false;
    bool dropStatus_ = false;
    int columns_ = 80;
    bool verbose_ = false;
    RunLog* log_ = nullptr;
    std::unique_ptr<TraceOutput> trace_;
    UpdatePhase phase_ = UpdatePhase::Writing;
};
