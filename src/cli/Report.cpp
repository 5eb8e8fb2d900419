#include "cli/Report.h"

#include "cli/EndCodes.h"
#include "cli/JsonLine.h"
#include "common/OutsideText.h"

namespace {}
// Port names and the device's replies reach the messages: none of them may act
// on the terminal. They come escaped; this catches any that do not, keeping
// the line breaks of the messages' own layout.
std::string PrintableLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out += PrintableText(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}
// namespace

JsonLine Report::Event(std::string_view name) const {
    JsonLine line;
    line.Text("event", name);
    if (!device_.empty()) line.Text("usbPort", ValidUtf8Text(device_));
    return line;
}

// The fields every status event starts with.
JsonLine Report::StatusLine(const DeviceStatus& status) const {
    JsonLine line = Event("status");
    line.Text("text", status.text)
        .Text("state", StatusEndName(StatusExitCode(status.text)))
        .Flag("connected", status.connected);
    if (status.version) line.Text("device", VersionText(*status.version));
    return line;
}

Report::Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : json_(json), out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

Report::Report(bool json, std::FILE* out, std::FILE* err, bool errIsTerminal, std::string device,
               SharedOutput& shared)
    : json_(json),
      out_(out),
      err_(err),
      errIsTerminal_(errIsTerminal),
      device_(std::move(device)),
      shared_(&shared) {}

void Report::SetQuiet(bool statusIsResult) {
    quiet_ = true;
    dropStatus_ = !statusIsResult;
}

void Report::SetVerbose() {
    trace_ = std::make_unique<ExchangeTrace>(err_);
    // The trace's lines would break into a bar redrawn in place: one line
    // per block instead.
    errIsTerminal_ = false;
}

void Report::Out(const std::string& line) {
    if (shared_ != nullptr) {
        shared_->Line(out_, json_ ? line : PrintableText(device_) + ": " + line);
        return;
    }
    // JSON lines are printable already.
    std::fputs(json_ ? line.c_str() : PrintableLines(line).c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Report::Err(const std::string& line) {
    if (shared_ != nullptr) {
        shared_->Line(err_, PrintableText(device_) + ": " + line);
        return;
    }
    std::fputs(PrintableLines(line).c_str(), err_);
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
    if (dropStatus_) {
        if (!status.accessHint.empty()) Err(status.accessHint);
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
    } else if (status.connected && !quiet_) {
        Out(status.text);
    }
}

void Report::Notice(const std::string& text) {
    if (json_) {
        Out(Event("notice").Text("text", text).Line());
    } else if (quiet_) {
        return;
    } else if (shared_ != nullptr && shared_->HasBoard()) {
        shared_->SetRow(device_, text);
    } else {
        ProgressDone();
        Err(text);
    }
}

void Report::Progress(const UpdateProgress& progress) {
    if (json_) {
        Out(Event("progress")
                .Number("bytes", static_cast<std::int64_t>(progress.bytesWritten))
                .Number("totalBytes", static_cast<std::int64_t>(progress.totalBytes))
                .Number("block", progress.block)
                .Number("blocks", progress.blocks)
                .Line());
    } else if (quiet_) {
        return;
    } else if (shared_ != nullptr && shared_->HasBoard()) {
        shared_->SetRow(device_, ProgressBarText(progress, columns_));
    } else if (errIsTerminal_ && shared_ == nullptr) {
        std::fputs(("\r" + ProgressBarText(progress, columns_)).c_str(), err_);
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
    endName_ = name;
    endCode_ = code;
    ProgressDone();
    if (json_) {
        JsonLine line = Event("end");
        line.Text("end", name).Number("exitCode", ToInt(code));
        if (!message.empty()) line.Text("message", message);
        Out(line.Line());
    } else if (!message.empty()) {
        if (code == ExitCode::Success || code == ExitCode::UpToDate)
            Out(message);
        else
            Err(message);
    }
}

void Report::Device(const FoundDevice& device, const DeviceStatus* status) {
    const bool application = device.mode == DeviceMode::Application;
    if (json_) {
        JsonLine line = Event("device");
        line.Text("usbPort", ValidUtf8Text(device.usb.portPath))
            .Text("mode", application ? "application" : "bootloader")
            .Text("port", ValidUtf8Text(device.port.name));
        if (status != nullptr && status->version) {
            line.Text("model", status->model).Text("version", VersionText(*status->version));
        }
        Out(line.Line());
        return;
    }
    std::string text = PrintableText(device.usb.portPath.empty() ? "-" : device.usb.portPath) +
                       "  " + (application ? "application" : "bootloader ") + "  " +
                       PrintableText(device.port.name);
    if (status != nullptr && status->version) {
        text += "  " + status->model + "  " + VersionText(*status->version);
    } else if (application) {
        text += "  (no answer)";
    }
    Out(text);
}

void Report::Summary(const std::string& device, std::string_view name, ExitCode code,
                     const std::string& text) {
    if (json_) {
        Out(Event("summary")
                .Text("usbPort", ValidUtf8Text(device))
                .Text("end", name)
                .Number("exitCode", ToInt(code))
                .Text("text", text)
                .Line());
    } else {
        Out(PrintableText(device) + ": " + text);
    }
}
