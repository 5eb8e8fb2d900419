/*
 * Turns the steps of a run into text, JSON events or both. Methods such as Status and Progress
 * build an event when Events() holds and pass it to Emit, for the log and, with json_, standard
 * output; then they return if json_ is set, or else write sentences through Out and Err. Those two
 * go through the shared output when there is one, else straight to the stream. SetQuiet,
 * SetVerbose and SetLog change what later calls do, and ForDevice copies their state, so they come
 * before both.
 */
#include "cli/Report.h"

#include "cli/ConsoleOutput.h"
#include "cli/JsonLine.h"
#include "common/OutsideText.h"
#include "core/PortAccessHint.h"

namespace {

// Port names and the device's replies reach the messages: none of them may act
// on the terminal. They come escaped; this catches any that do not, keeping
// the line breaks of the messages' own layout.
std::string PrintableLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // For "a\nb" the first pass adds "a" and the break, the second finds no break and takes the
    // rest: substr clamps the huge length that npos - start gives. Text ending in a break leaves
    // start at the size, which substr accepts, so that break is kept.
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out += PrintableText(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace

// The common start of the events built here. A report made without a device name has an empty
// device_ and sends no "usb_port".
JsonLine Report::Event(std::string_view name) const {
    JsonLine line;
    line.Text("event", name);
    if (!device_.empty()) line.Text("usb_port", ValidUtf8Text(device_));
    return line;
}

// A status event: the sentence and the state's facts as fields.
JsonLine Report::StatusLine(const DeviceState& state) const {
    JsonLine line = Event("status");
    line.Text("message", StatusSentence(state)).Text("state", RowOf(state.kind).name);
    if (!state.port.empty()) line.Text("port", state.port);
    // Model, hardware and version are sent for a connected device alone; in other states the
    // fields are absent rather than empty.
    if (state.kind == StateKind::Connected) {
        line.Text("model", ModelName(state.hardwareType))
            .Number("hardware", state.hardwareType)
            .Text("version", VersionNumbers(state.version));
    }
    return line;
}

Report::Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : json_(json), out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

// Keeps the address of shared, which must outlive this report.
Report::Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal, std::string device,
               SharedOutput& shared)
    : json_(json),
      out_(out),
      err_(err),
      errIsTerminal_(errIsTerminal),
      device_(std::move(device)),
      shared_(&shared) {}

// With statusIsResult false, Status and CheckedStatus drop their sentence but still print the
// access hint.
void Report::SetQuiet(bool statusIsResult) {
    quiet_ = true;
    dropStatus_ = !statusIsResult;
}

void Report::SetVerbose() {
    verbose_ = true;
    // The trace's lines would break into a bar redrawn in place: one line
    // per block instead.
    errIsTerminal_ = false;
    StartTrace();
}

// Starting the trace again replaces one that SetVerbose made, so ask Trace() for its pointer after
// both calls.
void Report::SetLog(RunLog& log) {
    log_ = &log;
    StartTrace();
}

void Report::StartTrace() {
    if (!verbose_ && log_ == nullptr) return;
    // With a log but no verbose mode the stream is null, which keeps the exchange off standard
    // error.
    trace_ = std::make_unique<TraceOutput>(verbose_ ? err_ : nullptr, log_, device_, shared_);
}

// The event is turned into text once, so the log and standard output carry the same line.
void Report::Emit(const JsonLine& event) {
    const std::string line = event.Line();
    if (log_ != nullptr) log_->Line(line);
    if (json_) Out(line);
}

void Report::Out(const std::string& line) {
    if (shared_ != nullptr) {
        // A JSON event goes out unprefixed, since Event has already put the device's name in it.
        shared_->Line(out_, json_ ? line : PrintableText(device_) + ": " + line);
        return;
    }
    // JSON lines are printable already.
    WriteText(out_, (json_ ? line : PrintableLines(line)) + "\n");
}

// Needs no json_ test as Out does: the callers reach it in text mode only.
void Report::Err(const std::string& line) {
    if (shared_ != nullptr) {
        shared_->Line(err_, PrintableText(device_) + ": " + line);
        return;
    }
    WriteText(err_, PrintableLines(line) + "\n");
}

void Report::Status(const DeviceState& state, const std::optional<FirmwareVersion>& carried) {
    if (Events()) {
        JsonLine line = StatusLine(state);
        if (carried) line.Text("carried", VersionNumbers(*carried));
        // Scripts get the offer for a device in its bootloader too, while the text below tells it
        // for a connected one only.
        if (state.kind == StateKind::Connected || state.kind == StateKind::Bootloader)
            line.Flag("update_offered", state.updateOffered);
        if (!state.accessHint.empty()) line.Text("hint", state.accessHint);
        Emit(line);
    }
    if (json_) return;
    // The sentence is dropped, but the hint still reaches standard error.
    if (dropStatus_) {
        if (!state.accessHint.empty()) Err(state.accessHint);
        return;
    }
    Out(StatusSentence(state));
    if (state.kind == StateKind::Connected) {
        // When carried is nullopt the line ends in "-> an image of unknown version"; the offer
        // itself rests on updateOffered alone.
        Out(state.updateOffered
                ? "Update available: " + VersionText(state.version) + " -> " +
                      (carried ? VersionText(*carried) : std::string("an image of unknown version"))
                : std::string("Up to date"));
    }
    if (!state.accessHint.empty()) Err(state.accessHint);
}

void Report::CheckedStatus(const DeviceState& state) {
    if (json_) {
        JsonLine line = StatusLine(state);
        if (!state.accessHint.empty()) line.Text("hint", state.accessHint);
        Out(line.Line());
        return;
    }
    // Tests dropStatus_, not quiet_: after SetQuiet(true) the state is the result and is still
    // printed.
    if (!dropStatus_) Out(StatusSentence(state));
    if (!state.accessHint.empty()) Err(state.accessHint);
}

void Report::ReturnStatus(const DeviceState& state) {
    if (Events()) Emit(StatusLine(state));
    // Tests quiet_ here, so these repeated checks stay silent even where SetQuiet was told that
    // the status is the result.
    if (!json_ && state.kind == StateKind::Connected && !quiet_) {
        Out(StatusSentence(state));
    }
}

void Report::Phase(UpdatePhase phase) {
    // Stored even when no event is made, because Progress names this phase in its events. Call
    // Phase before the progress that belongs to it; until then the phase is Writing.
    phase_ = phase;
    if (Events()) Emit(Event("phase").Text("phase", PhaseName(phase)));
}

void Report::Release(const Metainfo& package) {
    // A release without notes and one whose first note is empty read the same: the sentence ends
    // after the version, with no colon.
    const std::string firstNote =
        package.release.notes.empty() ? std::string() : package.release.notes.front();
    const std::string sentence =
        "What's new in v" + package.release.version + (firstNote.empty() ? "" : ": " + firstNote);
    if (Events()) {
        JsonLine line = Event("release");
        // These fields come from the package, so each is made valid UTF-8 before it enters the
        // JSON line.
        line.Text("message", ValidUtf8Text(sentence))
            .Text("package", ValidUtf8Text(package.id))
            .Text("version", ValidUtf8Text(package.release.version))
            .Text("date", ValidUtf8Text(package.release.date))
            .Text("urgency", ValidUtf8Text(package.release.urgency))
            .Text("notes", ValidUtf8Text(firstNote));
        Emit(line);
    }
    if (json_ || quiet_) return;
    Out(sentence);
}

void Report::Notice(const std::string& text) {
    if (Events()) Emit(Event("notice").Text("message", text));
    if (json_ || quiet_) return;
    // On a board the notice replaces the device's row, where a scrolling line would be printed
    // above it.
    if (shared_ != nullptr && shared_->HasBoard()) {
        shared_->SetRow(device_, text);
    } else {
        // Closes a bar still open on the terminal, so the notice starts on a line of its own.
        ProgressDone();
        Err(text);
    }
}

// quiet_ is left untested on purpose: the update cannot go on until the user acts.
void Report::ReplugRequest(const std::string& text, int waitSeconds) {
    if (json_) {
        Out(Event("replug_request")
                .Text("message", text)
                .Number("wait_seconds", waitSeconds)
                .Line());
    } else if (shared_ != nullptr && shared_->HasBoard()) {
        shared_->SetRow(device_, text);
    } else {
        ProgressDone();
        Err(text);
    }
}

void Report::Progress(const UpdateProgress& progress) {
    if (Events()) {
        Emit(Event("progress")
                 .Text("phase", PhaseName(phase_))
                 .Number("bytes", static_cast<std::int64_t>(progress.bytes))
                 .Number("total", static_cast<std::int64_t>(progress.total))
                 .Number("block", progress.block)
                 .Number("blocks", progress.blocks));
    }
    if (json_ || quiet_) return;
    if (shared_ != nullptr && shared_->HasBoard()) {
        // Progress takes one of three forms: the device's row on a board, a bar redrawn in place
        // on a terminal of its own, or one line per call. SetVerbose clears errIsTerminal_ and so
        // leads to the last.
        shared_->SetRow(device_, ProgressBarText(progress, columns_));
    } else if (errIsTerminal_ && shared_ == nullptr) {
        // Written directly, as Err would add a line break and the next "\r" could not return to
        // the start of the bar.
        WriteText(err_, "\r" + ProgressBarText(progress, columns_));
        barShown_ = true;
    } else {
        Err(ProgressLineText(progress));
    }
}

// Does nothing without an open bar, so callers need not check first, and a second call adds no
// empty line.
void Report::ProgressDone() {
    if (!barShown_) return;
    WriteText(err_, "\n");
    barShown_ = false;
}

void Report::End(std::string_view name, ExitCode code, const std::string& message) {
    EndLine(name, code, message, nullptr);
}

void Report::End(std::string_view name, ExitCode code, const std::string& message,
                 const DeviceCounts& counts) {
    EndLine(name, code, message, &counts);
}

void Report::EndLine(std::string_view name, ExitCode code, const std::string& message,
                     const DeviceCounts* counts) {
    // Kept for EndName and EndCode, whatever the output mode and even when message is empty.
    endName_ = name;
    endCode_ = code;
    ProgressDone();
    if (Events()) {
        JsonLine line = Event("end");
        line.Text("end", name).Number("exit_code", ToInt(code));
        // counts is null for the End without device counts, and the event then lacks these four
        // fields.
        if (counts != nullptr) {
            line.Number("updated", counts->updated)
                .Number("repaired", counts->repaired)
                .Number("up_to_date", counts->upToDate)
                .Number("failed", counts->failed);
        }
        if (!message.empty()) line.Text("message", message);
        Emit(line);
    }
    // quiet_ does not matter here: the end's message is shown in quiet mode too.
    if (!json_ && !message.empty()) {
        // UpToDate has an exit code of its own but is a result, not a failure, so it goes to
        // standard output with Success.
        if (code == ExitCode::Success || code == ExitCode::UpToDate)
            Out(message);
        else
            Err(message);
    }
}

namespace {

// Why a device in its application could not be asked, in a few words.
std::string CauseOf(const DeviceState& state) {
    if (state.kind == StateKind::UpdateInProgress) return "in use: an update is in progress";
    // A refused connection without a hint falls through to "no answer".
    if (state.kind == StateKind::CannotConnect && !state.accessHint.empty())
        return PortRefusalCause();
    return "no answer";
}

// Pads but never cuts: "1-2" at width 5 gains two spaces, and at width 2 stays whole.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

}  // namespace

void Report::Device(const FoundDevice& device, const DeviceState* state,
                    const ListColumns& columns) {
    // Any mode other than Application is listed as bootloader.
    const bool application = device.mode == DeviceMode::Application;
    if (Events()) {
        JsonLine line = Event("device");
        line.Text("usb_port", ValidUtf8Text(device.usb.portPath))
            .Text("mode", application ? "application" : "bootloader")
            .Text("port", ValidUtf8Text(device.port.name));
        // With the serial number and the hardware number an inventory tells
        // two units of one model apart, as the update record does.
        if (!device.usb.serialNumber.empty())
            line.Text("serial_number", ValidUtf8Text(device.usb.serialNumber));
        // A null state means there is no answer to tell: neither the model nor a cause is added.
        if (state != nullptr && state->kind == StateKind::Connected) {
            line.Text("model", ModelName(state->hardwareType))
                .Number("hardware", state->hardwareType)
                .Text("version", VersionNumbers(state->version))
                .Flag("update_offered", state->updateOffered);
        } else if (state != nullptr) {
            line.Text("cause", CauseOf(*state));
        }
        Emit(line);
    }
    if (json_) return;
    // An empty port path shows as "-", and "bootloader " carries a space to match the eleven
    // letters of "application".
    std::string text =
        Padded(PrintableText(device.usb.portPath.empty() ? "-" : device.usb.portPath),
               columns.usbPort) +
        "  " + (application ? "application" : "bootloader ") + "  " +
        PrintableText(device.port.name);
    if (state != nullptr && state->kind == StateKind::Connected) {
        // Widens the port column at the end of text: 30 characters ending in a 12-character name,
        // with a port column of 15, are padded to 33. The sum comes first and text contains the
        // name, so the unsigned subtraction cannot wrap; with a column of 0 the width is 18 and
        // text stays as it is.
        text = Padded(text, text.size() + columns.port - PrintableText(device.port.name).size());
        text += "  " + ModelName(state->hardwareType) + "  " + VersionText(state->version);
    } else if (state != nullptr) {
        text = Padded(text, text.size() + columns.port - PrintableText(device.port.name).size());
        text += "  (" + CauseOf(*state) + ")";
    }
    // A line that ends with its port keeps no spaces after it.
    Out(text);
}

// Belongs on the run's own report: one made by ForDevice would add its own "usb_port" and name
// prefix a second time.
void Report::Summary(const std::string& device, std::string_view name, ExitCode code,
                     const std::string& text) {
    if (Events()) {
        Emit(Event("summary")
                 .Text("usb_port", ValidUtf8Text(device))
                 .Text("end", name)
                 .Number("exit_code", ToInt(code))
                 .Text("message", text));
    }
    if (!json_) Out(PrintableText(device) + ": " + text);
}

void Report::PortChange(std::string_view change, const FoundDevice* device) {
    // The empty mode of a null device is never shown, as both outputs below test device first.
    const char* mode = device == nullptr                         ? ""
                       : device->mode == DeviceMode::Application ? "application"
                                                                 : "bootloader";
    if (json_) {
        JsonLine line = Event(change);
        if (device != nullptr)
            line.Text("mode", mode).Text("port", ValidUtf8Text(device->port.name));
        Out(line.Line());
        return;
    }
    if (quiet_) return;
    if (device == nullptr)
        Out(std::string(change));
    else
        Out(std::string(change) + ": " + mode + " on " + PrintableText(device->port.name));
}

void Report::WatchSummary(int updated, int repaired, int upToDate, int failed) {
    if (json_) {
        Out(Event("watch_summary")
                .Number("updated", updated)
                .Number("repaired", repaired)
                .Number("up_to_date", upToDate)
                .Number("failed", failed)
                .Line());
        return;
    }
    // Printed in quiet mode too, for example "Updated 2, repaired 0, up to date 1, failed 0."
    Out("Updated " + std::to_string(updated) + ", repaired " + std::to_string(repaired) +
        ", up to date " + std::to_string(upToDate) + ", failed " + std::to_string(failed) + ".");
}
