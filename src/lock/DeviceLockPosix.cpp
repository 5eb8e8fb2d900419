#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "common/SystemRoot.h"
#include "lock/DeviceLock.h"

namespace {

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Where the lock files live, most shared first. Under a system root (the
// updater pointed at another device tree) the locks belong to that tree.
std::vector<std::string> LockDirectories() {
    if (std::string root = SystemRoot(); !root.empty()) {
        while (!root.empty() && root.back() == '/') root.pop_back();
        ::mkdir((root + "/run").c_str(), 0755);
        ::mkdir((root + "/run/lock").c_str(), 01777);
        return {root + "/run/lock"};
    }
    std::vector<std::string> directories{"/run/lock"};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') directories.emplace_back(runtime);
    directories.emplace_back("/tmp");
    return directories;
}

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens the lock file, creating it when missing. An existing file is opened
// without O_CREAT: in a sticky world-writable directory the system refuses
// O_CREAT on another user's file, even for reading. Read access is all flock
// needs, and all another user gets.
int OpenLockFile(const std::string& path, int& error) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), kOpenFlags);
        if (fd >= 0) return fd;
        if (errno != ENOENT) break;
        fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            // Whatever the umask, every updater must be able to open it.
            ::fchmod(fd, 0644);
            return fd;
        }
        if (errno != EEXIST) break;  // EEXIST: another updater just made it
    }
    error = errno;
    return -1;
}

constexpr std::string_view kFilePrefix = "mervix-";
constexpr std::string_view kFileSuffix = ".lock";

// Whether the lock file at path is locked by another open file: tried
// without waiting and released at once.
bool HeldByAnother(const std::string& path) {
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) return false;
    struct stat info {};
    bool held = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

}  // namespace

bool AnyDeviceLockHeld() {
    for (const std::string& directory : LockDirectories()) {
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) continue;
        bool held = false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.size() > kFilePrefix.size() + kFileSuffix.size() &&
                name.starts_with(kFilePrefix) && name.ends_with(kFileSuffix) &&
                HeldByAnother(directory + "/" + std::string(name))) {
                held = true;
                break;
            }
        }
        ::closedir(dir);
        if (held) return true;
    }
    return false;
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
    }
    return *this;
}

DeviceLockOutcome DeviceLock::Acquire(std::string_view usbPortPath) {
    Release();
    error_.clear();
    name_ = DeviceLockName(usbPortPath);
    const std::string fileName = "/" + std::string(kFilePrefix) + name_ + std::string(kFileSuffix);
    std::string failure;
    for (const std::string& directory : LockDirectories()) {
        const std::string path = directory + fileName;
        int error = 0;
        const int fd = OpenLockFile(path, error);
        if (fd < 0) {
            if (failure.empty()) failure = SystemError("cannot open " + path, error);
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            if (failure.empty()) failure = path + " is not a regular file";
            continue;
        }
        int result;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            fd_ = fd;
            return DeviceLockOutcome::Acquired;
        }
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK) return DeviceLockOutcome::HeldByAnother;
        if (failure.empty()) failure = SystemError("cannot lock " + path, lockError);
    }
    error_ = failure;
    return DeviceLockOutcome::Error;
}

void DeviceLock::Release() {
    if (fd_ < 0) return;
    // Closing the last descriptor of the open file releases the flock.
    ::close(fd_);
    fd_ = -1;
}

bool DeviceLock::Held() const {
    return fd_ >= 0;
}
