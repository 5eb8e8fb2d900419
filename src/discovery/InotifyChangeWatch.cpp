/*
 * Waits for changes in directories by means of inotify. WatchDirectories opens one non-blocking
 * descriptor, adds the directories to it and hands it to an InotifyChangeWatch, which closes it
 * when destroyed. A wait polls the descriptor and then empties its queue, so changes seen once are
 * not reported again.
 */
#include "discovery/InotifyChangeWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace {

// Entries coming (and going), and the watched directory itself replaced;
// not reads, writes or attribute changes of the entries.
constexpr std::uint32_t kArrivalEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kDepartureEvents = IN_DELETE | IN_MOVED_FROM;

class InotifyChangeWatch : public DeviceChangeWatch {
  public:
    explicit InotifyChangeWatch(int fd) : fd_(fd) {}
    ~InotifyChangeWatch() override { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    InotifyChangeWatch(const InotifyChangeWatch&) = delete;
    InotifyChangeWatch& operator=(const InotifyChangeWatch&) = delete;

    bool WaitForChange(std::int64_t timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        // poll takes a negative timeout as endless, so negatives become 0; values too large for an
        // int become INT_MAX.
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(timeoutMs, 0, INT_MAX));
        // An interrupted wait reports no change: the caller looks again.
        if (::poll(&p, 1, timeout) <= 0) return false;
        return Drain();
    }

  private:
    // Reads every queued event; only their presence matters.
    bool Drain() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                any = true;
                // Reading goes on until the queue is empty; thanks to IN_NONBLOCK the read after
                // the last event fails instead of blocking.
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return any;
        }
    }

    int fd_;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchDirectories(const std::vector<std::string>& directories,
                                                    bool departures) {
    const std::uint32_t events = kArrivalEvents | (departures ? kDepartureEvents : 0);
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    bool watching = false;
    for (const std::string& directory : directories) {
        // One working watch is enough; a missing directory fails only its own call.
        if (::inotify_add_watch(fd, directory.c_str(), events) >= 0) watching = true;
    }
    // No object owns the descriptor yet, so it has to be closed here.
    if (!watching) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyChangeWatch>(fd);
}
