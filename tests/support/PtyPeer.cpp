/*
 * Holds the master side of a pseudo-terminal in non-blocking mode, so sending and receiving are
 * retry loops bounded by a deadline. Delayed work runs on one background thread that shares the
 * descriptor and the stored request with the caller. Starting a job, reading the request and
 * destruction join that thread first; Send, Receive and HangUp act at once without that wait.
 */
#include "PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

PtyPeer::PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        // Closing may change errno, so the cause is kept first. A throwing constructor gets no
        // destructor call, hence the close here.
        const int error = errno;
        ::close(master_);
        throw std::runtime_error(std::string("pseudo-terminal setup: ") + std::strerror(error));
    }
    slavePath_ = name;
    // A blocking descriptor could hold write or read past the deadlines in Send and Receive.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
    // The job may still use the descriptor, so it must end before the close.
    Finish();
    HangUp();
}

void PtyPeer::Send(const std::string& bytes) {
    std::size_t sent = 0;
    const std::int64_t deadline = NowMs() + 10000;
    while (sent < bytes.size() && master_ >= 0 && NowMs() < deadline) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else
            SleepMs(1);
    }
    if (sent < bytes.size()) throw std::runtime_error("PtyPeer::Send: could not send all bytes");
}

void PtyPeer::SendQuietly(const std::string& bytes) {
    // A background job has nobody to throw to; a test sees the missing bytes.
    try {
        Send(bytes);
    } catch (const std::exception&) {
    }
}

std::string PtyPeer::Receive(std::size_t count, int timeoutMs) {
    std::string got;
    const std::int64_t deadline = NowMs() + timeoutMs;
    while (got.size() < count && master_ >= 0) {
        const std::int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        char buffer[256];
        // Bytes beyond count stay queued for the next call: of 300 wanted, a first read takes at
        // most 256, and after a full one the next takes at most 44.
        const std::size_t want = std::min(sizeof buffer, count - got.size());
        const ssize_t n = ::read(master_, buffer, want);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        else
            SleepMs(1);  // no slave open yet (EIO), or nothing yet
    }
    return got;
}

void PtyPeer::HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPeer::SendLater(int delayMs, std::string bytes) {
    Finish();
    job_ = std::thread([this, delayMs, bytes = std::move(bytes)] {
        SleepMs(delayMs);
        SendQuietly(bytes);
    });
}

void PtyPeer::AnswerRequest(std::size_t requestSize, std::string reply) {
    Finish();
    job_ = std::thread([this, requestSize, reply = std::move(reply)] {
        request_ = Receive(requestSize, 10000);
        // An incomplete request gets no reply, but Request still returns the part that came.
        if (request_.size() == requestSize) SendQuietly(reply);
    });
}

void PtyPeer::HangUpLater(int delayMs) {
    Finish();
    job_ = std::thread([this, delayMs] {
        SleepMs(delayMs);
        HangUp();
    });
}

const std::string& PtyPeer::Request() {
    Finish();
    return request_;
}

void PtyPeer::Finish() {
    // Assigning to a thread that is still joinable would terminate the process.
    if (job_.joinable()) job_.join();
}
