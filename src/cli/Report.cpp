#include "cli/Report.h"

#include "cli/JsonLine.h"
#include "common/OutsideText.h"

namespace {

// The fields every status event starts with.
JsonLine StatusLine(const DeviceStatus& status) {
    JsonLine line;
    line.Text("event", "status").Text("text", status.text).Flag("connected", status.connected);
    if (status.version) line.Text("device", VersionText(*status.version));
    return line;
}

}  // namespace

Report::Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : json_(json), out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

// Every line goes out as printable text: port names and the device's replies
// reach the lines, and none of them may act on the terminal or split a line.
// JSON lines are printable already.
void Report::Out(const std::string& line) {
    std::fputs(json_ ? line.c_str() : PrintableText(line).c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Report::Err(const std::string& line) {
    std::fputs(PrintableText(line).c_str(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

void Report::Status(const DeviceStatus& status, const std::optional<FirmwareVersion>& carried) {
    if (json_) {
        JsonLine line = StatusLine(status);
        if (carried) line.Text("carried", VersionText(*carried));
        if (status.connected) line.Flag("updateAvailable", status.updateOffered);
        if (!status.accessHint.empty()) line.Text("hint", status.accessHint);
        Out(line.Line());
        return;
    }
    Out(status.text);
    if (status.version) {
        Out(status.updateOffered
                ? "Update available: " + VersionText(*status.version) + " -> " +
                      (carried ? VersionText(*carried) : std::string("an image of unknown version"))
                : std::string("Up to date"));
    }
    if (!status.accessHint.empty()) Err(status.accessHint);
}

void Report::ReturnStatus(const DeviceStatus& status) {
    if (json_) {
        Out(StatusLine(status).Line());
    } else if (status.connected) {
        Out(status.text);
    }
}

void Report::Notice(const std::string& text) {
    if (json_) {
        Out(JsonLine().Text("event", "notice").Text("text", text).Line());
    } else {
        Err(text);
    }
}

void Report::Progress(const UpdateProgress& progress) {
    if (json_) {
        Out(JsonLine()
                .Text("event", "progress")
                .Number("bytes", static_cast<std::int64_t>(progress.bytesWritten))
                .Number("totalBytes", static_cast<std::int64_t>(progress.totalBytes))
                .Number("block", progress.block)
                .Number("blocks", progress.blocks)
                .Line());
    } else if (errIsTerminal_) {
        std::fputs(("\r" + ProgressBarText(progress)).c_str(), err_);
        std::fflush(err_);
        barShown_ = true;
    } else {
        Err(ProgressLineText(progress));
    }
}

void Report::ProgressDone() {
    if (!barShown_) return;
    std::fputc('\n', err_);
    std::fflush(err_);
    barShown_ = false;
}

void Report::End(std::string_view name, ExitCode code, const std::string& message) {
    ProgressDone();
    if (json_) {
        JsonLine line;
        line.Text("event", "end").Text("end", name).Number("exitCode", ToInt(code));
        if (!message.empty()) line.Text("message", message);
        Out(line.Line());
    } else if (!message.empty()) {
        if (code == ExitCode::Success || code == ExitCode::UpToDate)
            Out(message);
        else
            Err(message);
    }
}
