#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/SystemRoot.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/LineSettingsPosix.h"

struct ComPort::Handle {
    int fd = -1;
    // Bytes taken from the driver ahead of the caller, still waiting for it:
    // every look at the port takes everything that has arrived, so that
    // counting the waiting bytes and then reading them costs one call, and
    // the console's reads of one byte at a time cost none. They count as
    // waiting bytes.
    std::vector<unsigned char> ahead;
    std::size_t aheadAt = 0;

    std::size_t Ahead() const { return ahead.size() - aheadAt; }
    void TakeArrived(const std::string& port);
};

namespace {

constexpr std::int32_t WriteTimeoutPerByteMs = 100;
constexpr std::int32_t WriteTimeoutConstantMs = 1000;
constexpr std::size_t ReadAheadLimit = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw ComPortError(what + ": " + std::strerror(error), error);
}

// "/dev/X" lives under $MERVIX_SYSROOT when that is set (tests, simulator);
// the name shown to users stays "/dev/X".
std::string DevicePath(const std::string& name) {
    const std::string root = SystemRoot();
    if (root.empty() || name.rfind("/dev/", 0) != 0) return name;
    return root + name;
}

bool HungUp(int fd) {
    pollfd p{fd, 0, 0};
    if (poll(&p, 1, 0) < 0) return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool ComPortError::AccessDenied() const {
    return systemError_ == EACCES || systemError_ == EPERM;
}

ComPort::ComPort() : handle_(std::make_unique<Handle>()) {}

ComPort::~ComPort() {
    Close();
}

bool ComPort::IsOpen() const {
    return handle_->fd >= 0;
}

void ComPort::Open() {
    if (IsOpen()) return;
    const std::string path = DevicePath(port_);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + port_, errno);

    // Exclusive use belongs to the tty, not to this handle: give it back
    // before closing (harmless when it was never taken).
    auto failAndClose = [&](const std::string& what, int error) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        Fail(what + port_, error);
    };
    // No other program may share the port: TIOCEXCL keeps out later opens by
    // unprivileged programs, the lock keeps out every program that asks for it.
    if (ioctl(fd, TIOCEXCL) != 0) failAndClose("cannot take exclusive use of ", errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        failAndClose("port in use: ", errno == EWOULDBLOCK ? EBUSY : errno);
    if (const int error = ApplyLineSettings(fd); error != 0)
        failAndClose("cannot configure ", error);
    // DTR and RTS inactive. A port without modem lines (a pseudo-terminal)
    // refuses the call and is taken as it is.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        failAndClose("cannot clear DTR/RTS of ", errno);
    handle_->fd = fd;
}

void ComPort::Close() noexcept {
    if (!IsOpen()) return;
    // Release exclusive use first: it belongs to the tty, not to this handle,
    // and would outlive the close while another handle holds the tty open.
    ioctl(handle_->fd, TIOCNXCL);
    ::close(handle_->fd);
    handle_->fd = -1;
    handle_->ahead.clear();
    handle_->aheadAt = 0;
}

bool ComPort::Connected() {
    if (!IsOpen()) return false;
    // The kernel reuses tty names: a device that vanished and came back would
    // look unchanged, so a handle whose device has hung up is dropped here.
    if (HungUp(handle_->fd)) Close();
    return IsOpen();
}

// Moves what has arrived into the read-ahead store. A read that comes back
// short of a full chunk has emptied the driver's queue, so the usual look
// costs a single call. The store stops taking at a bound, so that a device
// that never stops sending cannot make it grow while a caller drains it a
// byte at a time.
void ComPort::Handle::TakeArrived(const std::string& port) {
    if (Ahead() == 0 || aheadAt >= ReadAheadLimit) {
        ahead.erase(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(aheadAt));
        aheadAt = 0;
    }
    unsigned char chunk[4096];
    while (Ahead() < ReadAheadLimit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            ahead.insert(ahead.end(), chunk, chunk + n);
            if (static_cast<std::size_t>(n) < sizeof chunk) return;
            continue;
        }
        // An empty queue reads -1/EAGAIN; 0 means end of file, which a tty
        // reports once its device has hung up.
        if (n == 0) throw ComPortError("device hung up: " + port, ENODEV);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        Fail("cannot read " + port, errno);
    }
}

int ComPort::InputCount() {
    return InputCountFor(INT32_MAX);
}

int ComPort::InputCountFor(int wanted) {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    if (handle_->Ahead() < static_cast<std::size_t>(std::max(wanted, 1)))
        handle_->TakeArrived(port_);
    return static_cast<int>(std::min<std::size_t>(handle_->Ahead(), INT32_MAX));
}

int ComPort::Read(void* buffer, int count) {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    if (count <= 0) return 0;
    Handle& h = *handle_;
    if (h.Ahead() < static_cast<std::size_t>(count)) h.TakeArrived(port_);
    const std::size_t taken = std::min(h.Ahead(), static_cast<std::size_t>(count));
    // Nothing waiting leaves the store empty, with no storage to copy from.
    if (taken == 0) return 0;
    std::memcpy(buffer, h.ahead.data() + h.aheadAt, taken);
    h.aheadAt += taken;
    return static_cast<int>(taken);
}

int ComPort::Write(const void* buffer, int count) {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    if (count <= 0) return 0;
    const Deadline deadline = DeadlineAfter(static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{count} * WriteTimeoutPerByteMs + WriteTimeoutConstantMs, INT32_MAX)));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    int written = 0;
    while (written < count) {
        const ssize_t n =
            ::write(handle_->fd, bytes + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail("cannot write " + port_, errno);
        // The driver's queue is full: wait until it takes more or time is up.
        const std::int64_t left = MillisecondsUntil(deadline);
        if (left == 0) break;
        pollfd p{handle_->fd, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) Fail("cannot wait on " + port_, errno);
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            throw ComPortError("device hung up: " + port_, ENODEV);
    }
    return written;
}

void ComPort::WaitForInput(int timeoutMs) {
    if (!IsOpen() || timeoutMs <= 0 || handle_->Ahead() > 0) return;
    pollfd p{handle_->fd, POLLIN, 0};
    poll(&p, 1, timeoutMs);
}
