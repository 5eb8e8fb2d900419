/*
 * Runs one simulated device without blocking, driven by a poll loop. Service moves bytes from the
 * terminal into inbox_, fires timers, sends what is due from outgoing_ and feeds queued input to
 * the console or the monitor, depending on mode_. Appear and Vanish begin and end a stay on the
 * bus; both raise epoch_, which cancels timers set before. PollEvents and NextWakeup tell the loop
 * which events to wait for and until when.
 */
#include "SimulatedDevice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t InboxLimit = 64 * 1024;

}  // namespace

const char* ModeName(DeviceMode mode) {
    switch (mode) {
        case DeviceMode::Application:
            return "app";
        case DeviceMode::Bootloader:
            return "bootloader";
        case DeviceMode::Absent:
            break;
    }
    return "absent";
}

SimulatedDevice::SimulatedDevice(SimContext& context, DeviceConfig config)
    : context_(context), config_(std::move(config)) {
    // ReportedVersion falls back on this when the flash holds no marker.
    if (config_.fallbackVersion.empty()) config_.fallbackVersion = config_.version;
    memory_.InstallApplication(config_.version);
    // Must come after the installation; with the reset vector erased, BootMode then chooses the
    // bootloader.
    if (config_.erasedFlash) memory_.EraseFrom(DeviceMemory::ProtectedSize);
    port_.usbPath = config_.usbPath;
    port_.manufacturer = "LOSKAR";
    port_.serial = "MX" + std::to_string(100000 + config_.index);
}

SimulatedDevice::~SimulatedDevice() {
    // Gives the tty number and the tree entries back to the shared context, which must therefore
    // still exist.
    if (mode_ != DeviceMode::Absent) Vanish("simulator stops");
}

std::string SimulatedDevice::ReportedVersion() const {
    const std::string marker = memory_.VersionMarker();
    return marker.empty() ? config_.fallbackVersion : marker;
}

std::string SimulatedDevice::PortName() const {
    return mode_ == DeviceMode::Absent ? std::string() : "/dev/" + port_.ttyName;
}

DeviceMode SimulatedDevice::BootMode() const {
    return memory_.ApplicationPresent() ? DeviceMode::Application : DeviceMode::Bootloader;
}

bool SimulatedDevice::Appear(DeviceMode mode) {
    if (removed_ || mode == DeviceMode::Absent) return false;
    // A device already on the bus has to leave first, or its old entries and tty number would stay
    // behind.
    if (mode_ != DeviceMode::Absent) Vanish("re-enumerates");
    // Cancels a return that is still pending, for example when Plug is called during the
    // re-enumeration delay; otherwise the device would re-enumerate a second time.
    ++epoch_;
    if (!pty_.Open()) {
        context_.record.Event(config_.index, "cannot open a pseudo-terminal");
        return false;
    }
    const bool application = mode == DeviceMode::Application;
    port_.vendorId = "2341";
    port_.productId = application ? "804d" : "004d";
    port_.product = application ? "LOSKAR MERVIX" : "MERVIX Bootloader";
    port_.devnum = context_.nextDevnum++;
    // A number is taken even when the name is overridden, because Vanish releases by number.
    port_.ttyMinor = context_.ttys.Acquire("ttyACM");
    port_.ttyName =
        ttyNameOverride_.empty() ? "ttyACM" + std::to_string(port_.ttyMinor) : ttyNameOverride_;

    // While the port is to be unopenable, its link names a placeholder instead of the terminal;
    // the timer below redirects it.
    const int unopenableMs = application ? 0 : config_.faults.bootUnopenableMs;
    const std::string slave = pty_.SlavePath();
    const std::string target =
        unopenableMs > 0 ? context_.tree.Root() + "/dev/.absent-" + port_.ttyName : slave;
    if (!context_.tree.Add(port_, target)) {
        context_.record.Event(config_.index, "cannot build the sysfs entries");
        // The mode is still Absent here, so Vanish would return early and the number and terminal
        // must be given back by hand.
        context_.ttys.Release("ttyACM", port_.ttyMinor);
        pty_.Close();
        return false;
    }
    mode_ = mode;
    // Half a command or block from the previous stay must not run on into this one.
    line_.clear();
    binaryMode_ = false;
    block_ = -1;
    dataLength_ = dataReceived_ = 0;
    context_.record.Event(config_.index, std::string(application ? "application" : "bootloader") +
                                             " appears on /dev/" + port_.ttyName + " devnum " +
                                             std::to_string(port_.devnum) + " at " + port_.usbPath);
    context_.events.Plug(config_.index, ModeName(mode_), port_, context_.DevLink(port_.ttyName));
    if (unopenableMs > 0) {
        After(unopenableMs, [this, slave] {
            context_.tree.RetargetDevLink(port_.ttyName, slave);
            context_.record.Event(config_.index, "port can be opened");
        });
    }
    return true;
}

void SimulatedDevice::Vanish(const std::string& why) {
    // Raised even when the device is already absent, so that unplugging it during the
    // re-enumeration delay keeps it from coming back by itself.
    ++epoch_;
    if (mode_ == DeviceMode::Absent) return;
    // Fewer bytes received than announced means that the device leaves in the middle of a block.
    if (dataReceived_ < dataLength_) {
        context_.record.Event(config_.index, "leaves with " + std::to_string(dataReceived_) +
                                                 " of " + std::to_string(dataLength_) +
                                                 " bytes of block " + std::to_string(block_));
    }
    context_.events.Unplug(config_.index, ModeName(mode_), port_, context_.DevLink(port_.ttyName));
    context_.tree.Remove(port_);
    pty_.Close();
    context_.ttys.Release("ttyACM", port_.ttyMinor);
    mode_ = DeviceMode::Absent;
    outgoing_.clear();
    // Left set, this would keep Pump from sending anything in the next stay.
    writeBlocked_ = false;
    inbox_.clear();
    context_.record.Event(config_.index, "gone (" + why + ")");
}

void SimulatedDevice::Unplug() {
    Vanish("unplugged");
}

bool SimulatedDevice::Plug() {
    if (mode_ != DeviceMode::Absent) return true;
    return Appear(BootMode());
}

void SimulatedDevice::Remove() {
    Vanish("removed");
    // Makes Appear refuse from now on, so a removed device cannot be plugged in again.
    removed_ = true;
}

bool SimulatedDevice::PressResetTwice() {
    if (mode_ == DeviceMode::Absent) return false;
    // Vanish has to come first: it raises epoch_ and would cancel a return that was scheduled
    // before it.
    Vanish("reset button pressed twice");
    ReturnLater(ReturnTo::Bootloader);
    return true;
}

bool SimulatedDevice::SetTtyName(const std::string& name) {
    ttyNameOverride_ = name;
    if (mode_ == DeviceMode::Absent) return true;
    // Saved because Vanish sets the mode to Absent. The device comes back at once, without the
    // usual delay.
    const DeviceMode mode = mode_;
    Vanish("re-enumerates under a new name");
    return Appear(mode);
}

void SimulatedDevice::ReturnLater(ReturnTo target) {
    // In the last case BootMode is asked when the timer fires, so the flash contents at that
    // moment decide.
    After(context_.reenumerationDelayMs, [this, target] {
        if (target == ReturnTo::Application)
            Appear(DeviceMode::Application);
        else if (target == ReturnTo::Bootloader)
            Appear(DeviceMode::Bootloader);
        else
            Appear(BootMode());
    });
}

void SimulatedDevice::After(int delayMs, std::function<void()> action) {
    // The timer carries the current epoch and is discarded once that has changed. A negative delay
    // counts as none.
    timers_.push_back({SimMilliseconds() + std::max(delayMs, 0), epoch_, std::move(action)});
}

void SimulatedDevice::Send(const std::string& bytes, Recording recording, int delayMs,
                           std::function<void()> then) {
    const int slowMs = config_.faults.slowBytesMs;
    // An empty text still becomes an item, so that its delay and its follow-up take place.
    if (slowMs <= 0 || bytes.empty()) {
        outgoing_.push_back({bytes, delayMs, -1, 0, recording, bytes, std::move(then)});
        return;
    }
    // One item per byte; the last one records the whole text and runs the follow-up.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        // The first byte also waits for the reply's own delay: with delayMs 100 and slowMs 20,
        // three bytes fall due after about 120, 140 and 160 ms.
        outgoing_.push_back({bytes.substr(i, 1), i == 0 ? delayMs + slowMs : slowMs, -1, 0,
                             last ? recording : Recording::None, bytes,
                             last ? std::move(then) : nullptr});
    }
}

void SimulatedDevice::Pump() {
    while (!outgoing_.empty() && !writeBlocked_ && mode_ != DeviceMode::Absent) {
        Outgoing& item = outgoing_.front();
        const std::int64_t now = SimMilliseconds();
        // The delay starts when the item reaches the front of the queue, not when it was queued;
        // -1 marks one that has not started.
        if (item.notBefore < 0) item.notBefore = now + item.delayMs;
        if (now < item.notBefore) return;
        // Recorded before the bytes go out, so the record already holds whatever the host
        // has received.
        if (item.recording == Recording::Text)
            context_.record.Text(config_.index, "tx", item.recordText);
        else if (item.recording == Recording::Data)
            context_.record.Data(config_.index, "tx", item.recordText.size());
        // After a blocked write the same item is visited again, and without this it would be
        // recorded twice.
        item.recording = Recording::None;
        while (item.sent < item.bytes.size()) {
            const ssize_t n =
                write(pty_.Master(), item.bytes.data() + item.sent, item.bytes.size() - item.sent);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                // The item stays in front with its progress in sent, and Service clears the flag
                // once the terminal reports room.
                writeBlocked_ = true;
                return;
            }
            if (n <= 0) {
                context_.record.Event(config_.index, "write to the port failed");
                // Leaves only the inner loop: the rest of the item is dropped, but its follow-up
                // still runs.
                break;
            }
            item.sent += static_cast<std::size_t>(n);
        }
        // Moved out and popped before the call, because the follow-up may queue more output or
        // make the device vanish, which clears the queue.
        std::function<void()> then = std::move(item.then);
        outgoing_.pop_front();
        if (then) then();
    }
}

void SimulatedDevice::ReadInput() {
    char buffer[4096];
    // The limit is tested before each read, so the inbox can end up to 4095 bytes above it.
    // Further input waits in the terminal.
    while (mode_ != DeviceMode::Absent && inbox_.size() < InboxLimit) {
        const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        inbox_.append(buffer, static_cast<std::size_t>(n));
    }
}

void SimulatedDevice::ProcessInput() {
    // A device works on one thing at a time: while a reply is still going out (or waits for
    // slow work such as an erase), further input stays queued.
    std::size_t used = 0;
    while (used < inbox_.size() && outgoing_.empty() && mode_ != DeviceMode::Absent) {
        const char c = inbox_[used++];
        if (mode_ == DeviceMode::Application)
            ConsumeConsoleByte(c);
        else
            ConsumeMonitorByte(c);
        // Sends an immediate reply now; otherwise the loop would stop after it, although more
        // input is waiting.
        Pump();
    }
    if (mode_ != DeviceMode::Absent) inbox_.erase(0, used);
}

void SimulatedDevice::RunTimers() {
    const std::int64_t now = SimMilliseconds();
    // Due timers are taken out first, since an action may add timers and invalidate the iterator.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->epoch != epoch_) {
            it = timers_.erase(it);
        } else if (it->at <= now) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // The epoch is checked again because an earlier action in this round may have made the device
    // leave or appear.
    for (Timer& timer : due)
        if (timer.epoch == epoch_) timer.action();
}

short SimulatedDevice::PollEvents() const {
    if (mode_ == DeviceMode::Absent) return 0;
    short events = 0;
    // Not asking for input while the inbox is full keeps poll from returning at once again and
    // again.
    if (inbox_.size() < InboxLimit) events |= POLLIN;
    if (writeBlocked_) events |= POLLOUT;
    return events;
}

void SimulatedDevice::Service(short revents) {
    // Room for output is noted before Pump runs, and Pump runs before ProcessInput, which takes
    // input only while nothing is left to send.
    if (revents & POLLOUT) writeBlocked_ = false;
    if (revents & POLLIN) ReadInput();
    RunTimers();
    Pump();
    ProcessInput();
}

std::int64_t SimulatedDevice::NextWakeup() const {
    // A result of -1 means that no time is set and only terminal events matter.
    std::int64_t next = -1;
    auto consider = [&next](std::int64_t at) {
        if (next < 0 || at < next) next = at;
    };
    for (const Timer& timer : timers_)
        if (timer.epoch == epoch_) consider(timer.at);
    // A blocked write is left out, as it waits for POLLOUT and not for a time.
    if (!outgoing_.empty() && !writeBlocked_) {
        const Outgoing& front = outgoing_.front();
        // An item whose delay has not started needs an immediate round, in which Pump starts it.
        consider(front.notBefore < 0 ? SimMilliseconds() : front.notBefore);
    }
    // Bytes already in the inbox raise no new POLLIN, so they need a wakeup of their own.
    if (outgoing_.empty() && !inbox_.empty() && mode_ != DeviceMode::Absent)
        consider(SimMilliseconds());
    return next;
}
