// The application firmware's console: every received byte is echoed (after an optional ">"
// before the first byte of a command), a command ends with ';', and each command gets one
// answer line ending in CR.
#include <cctype>
#include <charconv>

#include "SimulatedDevice.h"

namespace {

constexpr std::size_t ConsoleLineLimit = 256;
// Closing a pseudo-terminal can discard bytes the host has not read yet; these pauses let the
// last bytes reach the host before the port goes.
constexpr int RestartDelayMs = 100;
constexpr int HangUpGraceMs = 50;
constexpr char RestartPrefix[] = "rst boot ";

}  // namespace

void SimulatedDevice::ConsumeConsoleByte(char c) {
    const FaultFlags& faults = config_.faults;
    if (line_.empty()) {
        echo_ = faults.twoPrompts ? ">>" : config_.prompt ? ">" : "";
        if (!echo_.empty()) Send(echo_, Recording::None);
    }
    line_ += c;
    if (!faults.noEcho) {
        const char echo =
            faults.wrongEcho ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        echo_ += echo;
        Send(std::string(1, echo), Recording::None);
    }
    // The echo goes out byte by byte as the command arrives; the record shows it whole.
    if (c == ';') {
        const std::string command = line_;
        line_.clear();
        context_.record.Text(config_.index, "rx", command);
        if (!echo_.empty()) context_.record.Text(config_.index, "tx", echo_);
        RunConsoleCommand(command);
    } else if (line_.size() >= ConsoleLineLimit) {
        context_.record.Text(config_.index, "rx", line_);
        if (!echo_.empty()) context_.record.Text(config_.index, "tx", echo_);
        context_.record.Event(config_.index, "console line too long, dropped");
        line_.clear();
    }
}

void SimulatedDevice::RunConsoleCommand(const std::string& command) {
    if (command == "ver;") {
        ReplyToVersionQuery();
    } else if (command.rfind(RestartPrefix, 0) == 0) {
        ReplyToRestart(command);
    } else {
        context_.record.Event(config_.index, "unknown console command ignored");
    }
}

void SimulatedDevice::ReplyToVersionQuery() {
    FaultFlags& faults = config_.faults;
    const std::string reply =
        faults.customVersionReply
            ? faults.versionReply
            : "SW " + ReportedVersion() + ", HW " + std::to_string(config_.hardwareType) + "\r";
    if (!faults.hangupInVersionReply) {
        Send(reply);
        return;
    }
    faults.hangupInVersionReply = false;
    Send(reply.substr(0, reply.size() / 2));
    Send("", Recording::None, HangUpGraceMs, [this] {
        Vanish("hang-up during the version reply");
        ReturnLater(ReturnTo::Application);
    });
}

void SimulatedDevice::ReplyToRestart(const std::string& command) {
    const std::string number =
        command.substr(sizeof RestartPrefix - 1, command.size() - sizeof RestartPrefix);
    int value = 0;
    const char* end = number.data() + number.size();
    const auto parsed = std::from_chars(number.data(), end, value);
    if (number.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        context_.record.Event(config_.index, "restart request without a number ignored");
        return;
    }
    const FaultFlags& faults = config_.faults;
    if (faults.restartSilent) {
        context_.record.Event(config_.index, "restart request left unanswered");
        return;
    }
    if (faults.restartRefused) {
        Send("Failed!\r");
        return;
    }
    const ReturnTo target = faults.noBootloader ? ReturnTo::Application : ReturnTo::Bootloader;
    Send("Success!\r");
    Send("", Recording::None, RestartDelayMs, [this, target] {
        Vanish("restarts into the bootloader");
        ReturnLater(target);
    });
}
