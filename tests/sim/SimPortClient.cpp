/*
 * Talks to a simulated serial port through one non-blocking descriptor, with poll supplying the
 * waiting. Open puts the terminal into raw mode and must succeed before bytes are exchanged;
 * Exchange is a Write followed by a Read of a known length. Read and WaitHangUp turn their timeout
 * into a fixed deadline, so interrupted or partial reads do not extend it. After a hang-up the
 * descriptor is of no further use and the port has to be opened again by path.
 */
#include "SimPortClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "SimDevice.h"

namespace {

// Clamped at zero because poll takes a negative timeout as an endless wait; zero makes it look
// once and return.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool SimPortClient::Open(const std::string& path) {
    Close();
    // O_NOCTTY keeps the port from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs executed later.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return false;
    // Without raw mode the line discipline could echo input or translate \r and \n, and replies
    // would not match byte for byte.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
    tcflush(fd_, TCIFLUSH);
    return true;
}

void SimPortClient::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool SimPortClient::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            // A full buffer gives EAGAIN; this waits up to 100 ms for room, then retries from the
            // first unsent byte.
            pollfd fd{fd_, POLLOUT, 0};
            poll(&fd, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string SimPortClient::Read(std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string received;
    while (received.size() < count && fd_ >= 0) {
        pollfd fd{fd_, POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        // Never asks for more than is still missing, so later bytes stay queued for the next Read.
        const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - received.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string SimPortClient::Exchange(const std::string& bytes, std::size_t replyCount,
                                    int timeoutMs) {
    if (!Write(bytes)) return {};
    return Read(replyCount, timeoutMs);
}

bool SimPortClient::WaitHangUp(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd fd{fd_, POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (fd.revents & (POLLHUP | POLLERR)) return true;
        char buffer[256];
        // Pending input is read and dropped, since it would otherwise make poll return at once
        // each time. End of file or EIO counts as a hang-up too.
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO)) return true;
    }
    return false;
}

::testing::AssertionResult StartAndOpenFirstPort(SimDevice& sim, SimPortClient& port) {
    if (!sim.Start()) return ::testing::AssertionFailure() << "start: " << sim.Error();
    const std::string path = sim.Root() + "/dev/ttyACM0";
    if (!port.Open(path)) return ::testing::AssertionFailure() << "open " << path;
    return ::testing::AssertionSuccess();
}
