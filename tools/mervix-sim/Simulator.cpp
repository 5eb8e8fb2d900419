/*
 * Drives simulated devices and foreign serial ports from one poll loop while executing text
 * commands from stdin. Start prepares the file tree and logs and then makes the devices appear;
 * Run polls stdin, the devices and the foreign ports, and Stop takes everything down once the loop
 * ends. Complete input lines go through Execute, whose result is written back by Answer. Because
 * everything runs on one thread, a command changes the sets of devices and ports after the poll
 * results of that pass have been used. The devices share one context holding the tree, the record,
 * the event log and the tty numbers.
 */
#include "Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// Written by the signal handler and read by Run's loop condition, so it needs a type that can be
// set in one uninterruptible store. Teardown itself stays out of the handler, since file and
// container work is not allowed there.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// The zeroed flags leave out SA_RESTART, so a signal makes a blocked read or write return with
// EINTR, which the callers handle. With SIGPIPE ignored, writing to a closed stdout fails in
// Answer instead of killing the process before Stop has run.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// One token of an answer line: blanks, line ends, control and non-ASCII bytes and the
// backslash become \xHH, which the fault and tty-name commands read back.
std::string EscapeToken(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside hex after
        // the shift. As unsigned it gives "\xC3", and a blank (0x20) gives "\x20".
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

// What no kernel would give as a name in /dev: a path, or a NUL inside. (An empty name
// stands for the kernel's own naming.)
bool UsableTtyName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

// The match is exact and case-sensitive. On failure start keeps its earlier value, so a caller's
// default survives.
bool ParseDeviceStart(const std::string& text, DeviceStart& start) {
    if (text == "app")
        start = DeviceStart::Application;
    else if (text == "bootloader")
        start = DeviceStart::Bootloader;
    else if (text == "erased")
        start = DeviceStart::Erased;
    else
        return false;
    return true;
}

// context_ is built from options_.root after the argument has been moved into options_. This
// relies on options_ being declared before context_ in the class.
Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), context_(options_.root) {
    if (options_.recordPath.empty()) options_.recordPath = options_.root + "/record.jsonl";
    if (options_.eventsPath.empty()) options_.eventsPath = options_.root + "/events.jsonl";
    if (options_.dumpDir.empty()) options_.dumpDir = options_.root;
    context_.timingScale = options_.timingScale;
    context_.reenumerationDelayMs = options_.reenumerationDelayMs;
}

// Members are destroyed in reverse order of declaration, so the devices go before context_, to
// which they hold a reference. Keep context_ declared above them.
Simulator::~Simulator() = default;

// The tree comes first because preparing it also creates the root directory, where the record and
// event files live by default. On failure error holds the text that Run reports.
bool Simulator::Start(std::string& error) {
    if (!context_.tree.Prepare()) {
        error = "cannot create the tree under " + options_.root;
        return false;
    }
    if (!context_.record.Open(options_.recordPath)) {
        error = "cannot write the record " + options_.recordPath;
        return false;
    }
    if (!context_.events.Open(options_.eventsPath)) {
        error = "cannot write the events " + options_.eventsPath;
        return false;
    }
    context_.record.Event(-1, "simulator starts");
    const DeviceStart start =
        options_.startInBootloader ? DeviceStart::Bootloader : DeviceStart::Application;
    // A count of zero or less still gives one device. A start state chosen for an index beyond the
    // count has no effect here.
    for (int i = 0; i < std::max(options_.devices, 1); ++i) {
        const auto chosen = options_.deviceStarts.find(i);
        if (AddDevice(chosen == options_.deviceStarts.end() ? start : chosen->second) < 0) {
            error = "device " + std::to_string(i) + " cannot appear";
            return false;
        }
    }
    return true;
}

// The flash images are written before anything is unplugged, and a failed dump does not hold up
// the teardown. Ports leave before the tree is dismantled so that their removal is still logged,
// and the closing record entry comes last.
void Simulator::Stop() {
    for (std::size_t i = 0; i < devices_.size(); ++i)
        DumpFlash(static_cast<int>(i), options_.dumpDir + "/flash" + std::to_string(i) + ".bin");
    for (auto& device : devices_) device->Unplug();
    while (!foreign_.empty()) RemoveForeign(foreign_.back()->port.ttyName);
    context_.tree.SetClassDirFault(ClassDirFault::None);
    context_.tree.Dismantle();
    context_.record.Event(-1, "simulator stops");
}

int Simulator::Run() {
    InstallSignalHandlers();
    std::string error;
    if (!Start(error)) {
        // The controlling process waits for one line, so a failed start is reported in the place
        // where "ready" would have been.
        Answer("error " + error);
        return 1;
    }
    Answer("ready");
    while (!quit_ && !stopRequested) {
        // Rebuilt on each pass because descriptors and wanted events change. The layout is fixed:
        // slot 0 is the control input, then the devices, then the foreign ports. With two devices,
        // the first foreign port is slot 3.
        std::vector<pollfd> fds;
        // A negative fd is skipped by poll: the control input after it closed under --stay.
        fds.push_back({controlOpen_ ? STDIN_FILENO : -1, POLLIN, 0});
        // Becomes the earliest wakeup among the devices; -1 means that none has anything pending.
        std::int64_t wake = -1;
        for (auto& device : devices_) {
            fds.push_back({device->Fd(), device->PollEvents(), 0});
            const std::int64_t at = device->NextWakeup();
            if (at >= 0 && (wake < 0 || at < wake)) wake = at;
        }
        for (auto& foreign : foreign_) fds.push_back({foreign->pty.Master(), POLLIN, 0});
        int timeout = 200;  // also bounds how late a stop signal is noticed
        if (wake >= 0)
            timeout = static_cast<int>(std::clamp<std::int64_t>(wake - SimMilliseconds(), 0, 200));
        // A wakeup 50 ms away gives a timeout of 50, an overdue one gives 0, and one 5000 ms away
        // gives 200 and is looked at again on the next pass.
        const int ready = poll(fds.data(), fds.size(), timeout);
        // After EINTR the pass continues: revents are still the zeros set above, so the devices
        // get a chance to run due timers, and the loop condition then sees the stop flag.
        if (ready < 0 && errno != EINTR) break;
        // Devices and ports first: a control command may add or remove some, and the poll
        // results belong to the set that was polled.
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const pollfd& fd = fds[1 + i];
            // Service is called even when nothing is ready, because timers may be due. poll
            // reports hangups and errors even for a descriptor with no requested events, so those
            // results are masked to 0.
            devices_[i]->Service(fd.fd >= 0 && fd.events != 0 ? fd.revents : 0);
        }
        for (std::size_t i = 0; i < foreign_.size() && ready > 0; ++i) {
            const pollfd& fd = fds[1 + devices_.size() + i];
            char discard[256];
            // Nothing answers on a foreign port. Its input is drained so that a program writing to
            // it does not block on a full terminal buffer.
            if (fd.revents & POLLIN) (void)!read(fd.fd, discard, sizeof discard);
        }
        // A closed pipe may show up as POLLHUP without POLLIN. It must still reach the read, which
        // returns 0 and so marks the input as closed.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) HandleControlInput();
    }
    Stop();
    return 0;
}

void Simulator::HandleControlInput() {
    char buffer[1024];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input and read errors are treated alike. An unfinished line left in controlInput_ is
    // not executed.
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return;
        // The controlling process has gone; under --stay only a signal ends the simulator.
        controlOpen_ = false;
        if (!options_.stay) quit_ = true;
        return;
    }
    // Reads do not follow line boundaries. "pi" followed by "ng\nstatus 0\n" first executes
    // nothing, then "ping" and "status 0" in that order.
    controlInput_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // The quit_ test drops commands queued behind a "quit" in the same read, so they get no
    // answer.
    while (!quit_ && (end = controlInput_.find('\n')) != std::string::npos) {
        std::string line = controlInput_.substr(0, end);
        controlInput_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Answer(Execute(line));
    }
}

// The whole text must be a number: "1x", an empty text, a negative and an overflowing number all
// give -1. With two devices "1" gives 1 and "2" gives -1.
int Simulator::DeviceIndex(const std::string& text) const {
    int index = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, index);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || index < 0 ||
        index >= static_cast<int>(devices_.size()))
        return -1;
    return index;
}

// Returns the answer without its line end. The index is looked up for any verb, but a failed
// lookup matters just for those listed in needsDevice.
std::string Simulator::Execute(const std::string& line) {
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb >> argument;
    const int index = DeviceIndex(argument);
    SimulatedDevice* device = index < 0 ? nullptr : devices_[static_cast<std::size_t>(index)].get();
    const bool needsDevice = verb == "status" || verb == "plug" || verb == "unplug" ||
                             verb == "replug" || verb == "remove" || verb == "fault" ||
                             verb == "clear-faults" || verb == "dump" || verb == "double-reset" ||
                             verb == "tty-name";
    // Past this point the listed verbs may use device without a null check. A new verb that uses
    // device must be added to the list above.
    if (needsDevice && device == nullptr) return "error no device '" + argument + "'";

    if (verb == "ping") return "ok";
    if (verb == "quit") {
        // The answer still goes out, because Run leaves its loop and tears down after this command
        // has returned.
        quit_ = true;
        return "ok";
    }
    if (verb == "status") {
        // The "-" for an absent port keeps the USB path in the same position, so a reader can
        // split the answer at blanks.
        return std::string("ok ") + ModeName(device->Mode()) + " " + device->ReportedVersion() +
               " " + (device->PortName().empty() ? "-" : EscapeToken(device->PortName())) + " " +
               device->UsbPath();
    }
    if (verb == "double-reset")
        return device->PressResetTwice() ? "ok" : "error the device has no power";
    if (verb == "tty-name") {
        std::string escaped;
        words >> escaped;
        const std::string name = Unescape(escaped);
        // Checked after unescaping, so a slash written as \x2F is refused as well.
        if (!UsableTtyName(name)) return "error unusable tty name";
        if (!device->SetTtyName(name)) return "error cannot appear as " + EscapeToken(name);
        return "ok " + (device->PortName().empty() ? "-" : EscapeToken(device->PortName()));
    }
    if (verb == "sysfs") {
        ClassDirFault fault = ClassDirFault::None;
        if (argument == "notdir")
            fault = ClassDirFault::NotADirectory;
        else if (argument == "loop")
            fault = ClassDirFault::LinkLoop;
        else if (argument != "ok")
            return "error sysfs ok|notdir|loop";
        if (!context_.tree.SetClassDirFault(fault)) return "error cannot change the tree";
        context_.record.Event(-1, "tty class directory " + argument);
        return "ok";
    }
    if (verb == "plug") return device->Plug() ? "ok" : "error cannot plug";
    if (verb == "unplug") {
        device->Unplug();
        return "ok";
    }
    if (verb == "replug") {
        device->Unplug();
        // Both halves run within one command, so the loop services no device in between.
        return device->Plug() ? "ok" : "error cannot plug";
    }
    if (verb == "remove") {
        device->Remove();
        return "ok";
    }
    if (verb == "add") {
        DeviceStart start = DeviceStart::Application;
        if (!argument.empty() && !ParseDeviceStart(argument, start))
            return "error add [app|bootloader|erased]";
        const int added = AddDevice(start);
        return added < 0 ? "error cannot add a device" : "ok " + std::to_string(added);
    }
    if (verb == "add-foreign") {
        if (argument != "acm" && argument != "usb") return "error add-foreign acm|usb";
        const std::string name = AddForeign(argument == "usb");
        return name.empty() ? "error cannot add the port" : "ok " + name;
    }
    if (verb == "remove-foreign") return RemoveForeign(argument) ? "ok" : "error no such port";
    if (verb == "fault") {
        // The flag is the rest of the line verbatim: a reply text may contain blanks.
        const std::size_t argumentAt = line.find_first_not_of(' ', line.find(verb) + verb.size());
        // In "fault 0 x=a b" the argument starts at 6 and is one character long, so the flag
        // starts at 8 and is "x=a b". One separator is skipped; further blanks belong to the flag.
        // "fault 0" is 7 characters long and is refused.
        const std::size_t flagAt = argumentAt + argument.size() + 1;
        if (flagAt >= line.size()) return "error fault <device> <flag>";
        const std::string flag = line.substr(flagAt);
        std::string error;
        if (!ApplyFault(device->Faults(), flag, error)) return "error " + error;
        context_.record.Event(index, "fault " + flag);
        return "ok";
    }
    if (verb == "clear-faults") {
        device->Faults() = FaultFlags{};
        return "ok";
    }
    if (verb == "dump") {
        std::string path;
        words >> path;
        if (path.empty()) return "error dump <device> <path>";
        return DumpFlash(index, path) ? "ok" : "error cannot write " + path;
    }
    return "error unknown command '" + verb + "'";
}

// The index is the position in devices_. Entries are never erased, not even by "remove", so an
// index given out keeps naming the same device.
int Simulator::AddDevice(DeviceStart start) {
    const int index = static_cast<int>(devices_.size());
    DeviceConfig config = options_.device;
    config.index = index;
    // Every device on its own port of the one hub.
    config.usbPath = "1-1." + std::to_string(index + 1);
    const auto version = options_.deviceVersions.find(index);
    if (version != options_.deviceVersions.end()) {
        // A fallback that only repeated the template's version follows the device's own.
        if (config.fallbackVersion == config.version) config.fallbackVersion.clear();
        config.version = version->second;
    }
    config.erasedFlash = start == DeviceStart::Erased;
    if (index > 0) config.faults = FaultFlags{};
    devices_.push_back(std::make_unique<SimulatedDevice>(context_, config));
    // An erased device also starts in the bootloader; erasedFlash is what tells the two cases
    // apart.
    const DeviceMode mode =
        start == DeviceStart::Application ? DeviceMode::Application : DeviceMode::Bootloader;
    if (!devices_.back()->Appear(mode)) return -1;
    return index;
}

std::string Simulator::AddForeign(bool adapter) {
    auto foreign = std::make_unique<ForeignPort>();
    // The terminal is opened first because the link in dev needs its slave path as target.
    if (!foreign->pty.Open()) return {};
    UsbTtyPort& port = foreign->port;
    // Counts up from 10 and is not reused, giving paths such as "1-10" directly on the bus, apart
    // from the devices' "1-1.<n>" on the hub.
    const int usbPort = nextForeignUsbPort_++;
    port.usbPath = "1-" + std::to_string(usbPort);
    port.adapterLayout = adapter;
    port.vendorId = adapter ? "0403" : "1209";
    port.productId = adapter ? "6001" : "0001";
    port.product = adapter ? "USB Serial Converter" : "USB Serial";
    port.manufacturer = "Other";
    port.serial = "OTHER" + std::to_string(usbPort);
    port.devnum = context_.nextDevnum++;
    const std::string prefix = adapter ? "ttyUSB" : "ttyACM";
    port.ttyMajor = adapter ? 188 : 166;
    // The number serves as both minor and name suffix: 2 gives "ttyACM2". It must go back to the
    // pool under the same prefix, here on failure or later in RemoveForeign.
    port.ttyMinor = context_.ttys.Acquire(prefix);
    port.ttyName = prefix + std::to_string(port.ttyMinor);
    if (!context_.tree.Add(port, foreign->pty.SlavePath())) {
        context_.ttys.Release(prefix, port.ttyMinor);
        return {};
    }
    context_.record.Event(-1, "foreign port /dev/" + port.ttyName + " appears");
    // Announced after the tree entries exist, so whoever reacts to the event can find the port.
    context_.events.Plug(-1, "foreign", port, context_.DevLink(port.ttyName));
    foreign_.push_back(std::move(foreign));
    return port.ttyName;
}

bool Simulator::RemoveForeign(const std::string& name) {
    const auto it = std::find_if(foreign_.begin(), foreign_.end(),
                                 [&name](const auto& f) { return f->port.ttyName == name; });
    if (it == foreign_.end()) return false;
    // Refers into the entry, so it is valid until the erase below.
    const UsbTtyPort& port = (*it)->port;
    context_.events.Unplug(-1, "foreign", port, context_.DevLink(port.ttyName));
    context_.tree.Remove(port);
    (*it)->pty.Close();
    context_.ttys.Release(port.adapterLayout ? "ttyUSB" : "ttyACM", port.ttyMinor);
    // name may be the string inside the entry itself, as when Stop calls this, so its last use
    // must come before the erase.
    context_.record.Event(-1, "foreign port /dev/" + name + " gone");
    foreign_.erase(it);
    return true;
}

// Writes to a temporary file beside the target and renames it over the path, so a reader does not
// find a half-written image there. An existing file is replaced.
bool Simulator::DumpFlash(int device, const std::string& path) {
    const auto& flash = devices_[static_cast<std::size_t>(device)]->Memory().Flash();
    const std::string temporary = path + ".part";
    {
        // The stream's scope ends before the rename, so its buffered bytes have been flushed and
        // the file closed by then.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash.data()),
                  static_cast<std::streamsize>(flash.size()));
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A pipe may take part of a line, so the rest is written in further rounds. Other failures drop
// the answer silently, as nobody is left to read it.
void Simulator::Answer(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
