/*
 * Runs the simulator as a child process and talks to it over one socket, a line out and a line
 * back. Start builds the command line, forks and waits for "ready"; after that the device actions
 * and queries all pass through Command, which pairs each answer with its request. The traffic
 * record and the flash images travel as files under the temporary root instead, so they can still
 * be read once the child has ended. A positive pid_ is what marks the child as running, and Stop
 * and Kill both reap it before they reset that field and close the socket.
 */
#include "SimDevice.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Pause between two checks in WaitUntil; each check usually costs at least one exchange with the
// simulator.
constexpr auto PollInterval = std::chrono::milliseconds(20);

// Clamped at 0 because poll takes a negative timeout as "wait forever": a deadline 5 ms in the
// past gives 0, which makes poll return at once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The first source that is set wins: the caller's option, then the environment, then the path
// fixed at build time, then the bare name.
std::string SimulatorBinary(const std::string& configured) {
    if (!configured.empty()) return configured;
    if (const char* fromEnvironment = getenv("MERVIX_SIM_PATH")) return fromEnvironment;
#ifdef MERVIX_SIM_BINARY
    return MERVIX_SIM_BINARY;
#else
    return "mervix-sim";
#endif
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// Field readers for the record's fixed line format (see tools/mervix-sim/RecordLog.h).
bool ReadNumberField(const std::string& line, const std::string& key, std::int64_t& value) {
    // The closing quote and the colon belong to the tag, so that key "t" matches "t": but not the
    // start of "text":.
    const std::string tag = "\"" + key + "\":";
    const auto at = line.find(tag);
    if (at == std::string::npos) return false;
    std::size_t used = 0;
    try {
        // stoll stops at the first character after the number, so the rest of the line does no
        // harm. It throws when no number follows or the value does not fit, which counts as a
        // missing field.
        value = std::stoll(line.substr(at + tag.size()), &used);
    } catch (const std::exception&) {
        return false;
    }
    return used > 0;
}

// Undoes the backslash escapes while it looks for the closing quote. A line cut off inside the
// value returns false, with the part read so far left in value.
bool ReadStringField(const std::string& line, const std::string& key, std::string& value) {
    const std::string tag = "\"" + key + "\":\"";
    const auto at = line.find(tag);
    if (at == std::string::npos) return false;
    value.clear();
    for (std::size_t i = at + tag.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c != '\\' || i + 1 >= line.size()) {
            value += c;
            continue;
        }
        const char escaped = line[++i];
        if (escaped == 'r')
            value += '\r';
        else if (escaped == 'n')
            value += '\n';
        else if (escaped == 't')
            value += '\t';
        else if (escaped == 'u' && i + 4 < line.size()) {
            value += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else
            value += escaped;
    }
    return false;
}

// Control lines carry names with \xHH escapes for blanks, control and non-ASCII bytes.
std::string EscapeToken(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a name which itself contains the text \x41 comes
        // back unchanged instead of as "A". A blank becomes \x20, which keeps the name one word on
        // a line that is split at blanks.
        if (byte > 0x20 && byte < 0x7F && c != '\\') {
            escaped += c;
        } else {
            // Backslash, x, two hex digits and the terminating zero make five.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            escaped += code;
        }
    }
    return escaped;
}

std::string UnescapeToken(const std::string& text) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that does not start a full \xHH group is copied as it stands. The bounds
        // test comes first, so the three characters after it exist when they are read.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            raw += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            raw += text[i];
        }
    }
    return raw;
}

const char* StartName(SimStart start) {
    switch (start) {
        case SimStart::Bootloader:
            return "bootloader";
        case SimStart::Erased:
            return "erased";
        case SimStart::Application:
            break;
    }
    return "app";
}

}  // namespace

SimDevice::SimDevice(SimOptions options) : options_(std::move(options)) {}

SimDevice::~SimDevice() {
    // The child must be gone before its root is removed, or it could still write files there. Stop
    // falls back to Kill, so it is enough here.
    if (Running()) Stop();
    if (!root_.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

bool SimDevice::Start(int timeoutMs) {
    if (Running()) return true;
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mervix-sim-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "cannot create a temporary root";
        return false;
    }
    root_ = pattern;

    std::vector<std::string> arguments = {SimulatorBinary(options_.simulatorPath),
                                          "--root",
                                          root_,
                                          "--version",
                                          options_.version,
                                          "--hw",
                                          std::to_string(options_.hardwareType),
                                          "--devices",
                                          std::to_string(options_.devices),
                                          "--timing-scale",
                                          std::to_string(options_.timingScale),
                                          "--reenum-ms",
                                          std::to_string(options_.reenumerationDelayMs)};
    if (!options_.fallbackVersion.empty()) {
        arguments.push_back("--fallback-version");
        arguments.push_back(options_.fallbackVersion);
    }
    if (options_.startInBootloader) arguments.push_back("--bootloader");
    for (const auto& [device, version] : options_.deviceVersions) {
        arguments.push_back("--device-version");
        arguments.push_back(std::to_string(device) + "=" + version);
    }
    for (const auto& [device, start] : options_.deviceStarts) {
        arguments.push_back("--device-start");
        arguments.push_back(std::to_string(device) + "=" + StartName(start));
    }
    if (options_.prompt) arguments.push_back("--prompt");
    for (const std::string& fault : options_.faults) {
        arguments.push_back("--fault");
        arguments.push_back(fault);
    }
    arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<char*> argv;
    // These pointers refer to the strings inside arguments, so that vector must not change between
    // here and execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // One socket serves as the child's stdin and stdout; a socket (unlike a pipe) lets us send
    // with MSG_NOSIGNAL, so a dead child cannot kill the test with SIGPIPE.
    int sockets[2];
    // Close-on-exec keeps the child from holding extra copies of either end. The copies dup2 makes
    // do not inherit the flag and survive as its stdin and stdout.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        error_ = "socketpair failed";
        return false;
    }
    // Taken before the fork so that the child can compare it with its own view of the parent.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(sockets[0]);
        close(sockets[1]);
        error_ = "fork failed";
        return false;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would never trigger the signal. The child
        // then has another parent already, and leaves by itself.
        if (getppid() != parent) _exit(127);
        dup2(sockets[1], STDIN_FILENO);
        dup2(sockets[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // With the parent's copy closed, the child's end disappears when the child dies, so ReadLine
    // sees the end of the stream at once and does not wait for its timeout.
    close(sockets[1]);
    pid_ = child;
    toChild_ = fromChild_ = sockets[0];
    // Bytes and owed answers left from an earlier child must not be matched with the new one's
    // lines.
    pending_.clear();
    staleAnswers_ = 0;

    const std::string announcement = ReadLine(timeoutMs);
    if (announcement != "ready") {
        // An empty line stands for a timeout as well as for a child that ended without a word, for
        // example after a failed execv. Any other text is passed on as the simulator's own
        // message.
        error_ = announcement.empty() ? "the simulator did not start (" + arguments[0] + ")"
                                      : "the simulator failed: " + announcement;
        Kill();
        return false;
    }
    return true;
}

// Returns one line without its newline. Empty means that time ran out, the stream ended or reading
// failed. Buffered bytes are looked at before the clock, so a line that has already been read is
// returned even with a timeout of 0.
std::string SimDevice::ReadLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            // One recv can bring more than a line: from "ok" and "ok 3" read together, the first
            // call returns "ok" and the second is served from what stays here.
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd fd{fromChild_, POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[512];
        const ssize_t n = recv(fromChild_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string SimDevice::Command(const std::string& line, int timeoutMs) {
    if (!Running()) return {};
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // The socket may accept only part of the text, so the loop goes on from the first unsent
        // byte.
        const ssize_t n = send(toChild_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        done += static_cast<std::size_t>(n);
    }
    // The simulator answers every line in order; answers to commands that timed out earlier
    // come first and belong to no one now.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string answer = ReadLine(MillisecondsLeft(deadline));
        if (answer.empty()) {
            // The answer may still arrive later, so it is counted as owed. With one answer owed
            // already, a second timeout makes it two, and the next command drops two lines before
            // it takes the third as its own.
            ++staleAnswers_;
            return {};
        }
        if (staleAnswers_ == 0) return answer;
        --staleAnswers_;
    }
}

bool SimDevice::ExpectOk(const std::string& line) {
    const std::string answer = Command(line);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "ok" and "ok 3" both pass. An empty answer fails and shows up in the error text as ''.
    if (answer.rfind("ok", 0) == 0) return true;
    error_ = "'" + line + "' answered '" + answer + "'";
    return false;
}

bool SimDevice::Stop(int timeoutMs) {
    if (!Running()) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The answer is not needed, since the exit status decides the result.
    Command("quit", timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // With WNOHANG, 0 means the child is still running. An error other than EINTR means there
        // is no child left to wait for; this ends the loop too, but counts as abnormal.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            const bool clean = done == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!clean)
                error_ =
                    "the simulator ended abnormally (wait status " + std::to_string(status) + ")";
            pid_ = -1;
            // Both fields hold the same descriptor, so it is closed once and both are reset.
            close(toChild_);
            toChild_ = fromChild_ = -1;
            return clean;
        }
        if (MillisecondsLeft(deadline) == 0) {
            error_ = "the simulator did not stop in time";
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SimDevice::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Waiting after SIGKILL reaps the child so that no zombie stays behind; a signal that
        // interrupts the wait only repeats it.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (toChild_ >= 0) close(toChild_);
    pid_ = -1;
    toChild_ = fromChild_ = -1;
}

SimDevice::Status SimDevice::QueryStatus(int device) {
    std::istringstream answer(Command("status " + std::to_string(device)));
    std::string ok, state, port;
    Status status;
    // The answer is five words: ok, state, version, port and USB path. The port is escaped, so
    // even a name with blanks is read as one word.
    answer >> ok >> state >> status.version >> port >> status.usbPath;
    // A refused or missing answer gives the default status, so State reports Absent and the text
    // queries return empty strings.
    if (ok != "ok") return {};
    status.known = true;
    status.state = state == "app"          ? SimState::Application
                   : state == "bootloader" ? SimState::Bootloader
                                           : SimState::Absent;
    // A lone dash stands for no port, which leaves the name empty.
    if (port != "-") status.port = UnescapeToken(port);
    return status;
}

SimState SimDevice::State(int device) {
    return QueryStatus(device).state;
}

std::string SimDevice::Version(int device) {
    return QueryStatus(device).version;
}

std::string SimDevice::PortName(int device) {
    return QueryStatus(device).port;
}

std::string SimDevice::UsbPath(int device) {
    return QueryStatus(device).usbPath;
}

bool SimDevice::WaitUntil(const std::function<bool()>& reached, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The condition is tested before the clock, so a timeout of 0 still gets one check, and so
        // does the end of the last pause.
        if (Running() && reached()) return true;
        if (!Running() || MillisecondsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(PollInterval);
    }
}

bool SimDevice::WaitState(SimState state, int device, int timeoutMs) {
    return WaitUntil([&] { return State(device) == state; }, timeoutMs);
}

bool SimDevice::WaitReady(int device, int timeoutMs) {
    return WaitUntil([&] { return State(device) != SimState::Absent; }, timeoutMs);
}

bool SimDevice::WaitVersion(const std::string& version, int device, int timeoutMs) {
    return WaitUntil(
        [&] { return State(device) == SimState::Application && Version(device) == version; },
        timeoutMs);
}

bool SimDevice::Plug(int device) {
    return ExpectOk("plug " + std::to_string(device));
}

bool SimDevice::Unplug(int device) {
    return ExpectOk("unplug " + std::to_string(device));
}

bool SimDevice::Replug(int device) {
    return ExpectOk("replug " + std::to_string(device));
}

bool SimDevice::PressResetTwice(int device) {
    return ExpectOk("double-reset " + std::to_string(device));
}

bool SimDevice::SetTtyName(int device, const std::string& name) {
    return ExpectOk("tty-name " + std::to_string(device) + " " + EscapeToken(name));
}

bool SimDevice::SetSysfs(SimSysfs state) {
    const char* kind = state == SimSysfs::NotADirectory ? "notdir"
                       : state == SimSysfs::LinkLoop    ? "loop"
                                                        : "ok";
    return ExpectOk(std::string("sysfs ") + kind);
}

int SimDevice::AddDevice() {
    return AddDevice(SimStart::Application);
}

int SimDevice::AddDevice(SimStart start) {
    std::istringstream answer(Command(std::string("add ") + StartName(start)));
    std::string ok;
    // Stays -1 when the answer carries no number; after "ok 2" it is 2.
    int device = -1;
    answer >> ok >> device;
    return ok == "ok" ? device : -1;
}

bool SimDevice::RemoveDevice(int device) {
    return ExpectOk("remove " + std::to_string(device));
}

std::string SimDevice::AddForeignPort(bool usbSerialAdapter) {
    std::istringstream answer(Command(usbSerialAdapter ? "add-foreign usb" : "add-foreign acm"));
    std::string ok, name;
    answer >> ok >> name;
    return ok == "ok" ? name : std::string();
}

bool SimDevice::RemoveForeignPort(const std::string& ttyName) {
    return ExpectOk("remove-foreign " + ttyName);
}

bool SimDevice::SetFault(int device, const std::string& fault) {
    // The control line must stay one line: raw control bytes travel as escapes.
    std::string escaped;
    // Unlike EscapeToken, this leaves blanks and backslashes alone: a written \r or \x1B in the
    // fault text must reach the simulator as typed, while a real carriage return is sent as \x0D.
    for (const char c : fault) {
        if (static_cast<unsigned char>(c) >= 0x20) {
            escaped += c;
        } else {
            char text[5];
            std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
            escaped += text;
        }
    }
    return ExpectOk("fault " + std::to_string(device) + " " + escaped);
}

bool SimDevice::ClearFaults(int device) {
    return ExpectOk("clear-faults " + std::to_string(device));
}

std::vector<SimRecordEntry> SimDevice::Record() const {
    std::vector<SimRecordEntry> entries;
    // Opened anew on each call, so the result is a snapshot that includes what the simulator has
    // written since the last one.
    std::ifstream in(root_ + "/record.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        SimRecordEntry entry;
        std::int64_t device = -1;
        std::int64_t count = 0;
        if (!ReadNumberField(line, "t", entry.timeMs) || !ReadNumberField(line, "dev", device) ||
            !ReadStringField(line, "dir", entry.direction))
            continue;  // a line still being written
        entry.device = static_cast<int>(device);
        // A byte count marks raw data; an entry without one must have a text, or it is skipped.
        if (ReadNumberField(line, "bytes", count)) {
            entry.isData = true;
            entry.byteCount = static_cast<std::size_t>(count);
        } else if (!ReadStringField(line, "text", entry.text)) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> SimDevice::ReceivedCommands(int device) const {
    std::vector<std::string> commands;
    // Raw block data is left out, so a command followed by its block counts as one element.
    for (const SimRecordEntry& entry : Record())
        if (entry.device == device && entry.direction == "rx" && !entry.isData)
            commands.push_back(entry.text);
    return commands;
}

// For device 0 this gives snapshot0.bin for a dump on request and flash0.bin for the one from the
// simulator's end; separate names keep the two apart.
std::string SimDevice::FlashPath(int device, const char* kind) const {
    return root_ + "/" + kind + std::to_string(device) + ".bin";
}

std::vector<std::uint8_t> SimDevice::Flash(int device) {
    const std::string path = FlashPath(device, "snapshot");
    // The simulator writes the file itself, so it is read only after the command was answered with
    // ok.
    if (!ExpectOk("dump " + std::to_string(device) + " " + path)) return {};
    return ReadWholeFile(path);
}

std::vector<std::uint8_t> SimDevice::FinalFlash(int device) const {
    // The final dump is made while the simulator shuts down, so nothing is read before it has
    // ended or when no root was ever created.
    if (Running() || root_.empty()) return {};
    return ReadWholeFile(FlashPath(device, "flash"));
}
