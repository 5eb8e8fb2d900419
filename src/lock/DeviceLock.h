#pragma once

#include <string>
#include <string_view>

enum class DeviceLockOutcome {
    Acquired,
    HeldByAnother,  // another updater, in this process or another, holds it
    Error,          // the lock could not be made; Error() says why
};

// One updater per device: a lock named after the device's USB port path that
// every updater on the machine honours, held from the connection that
// precedes the restart request until the device is back or the update ends.
// The system releases it when the holder ends, however it ends, so a lock
// left by a process that is gone never blocks.
//
// Linux: flock on "mervix-<name>.lock" in the first usable directory of
// $MERVIX_SYSROOT/run/lock (when a system root is set), else /run/lock,
// $XDG_RUNTIME_DIR, /tmp. Windows: a named mutex in the Global\ namespace,
// else in Local\; release it on the thread that acquired it.
class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock() { Release(); }
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Tries once, without waiting; a lock this object holds is released
    // first. usbPortPath may hold any bytes: the name made of it is safe.
    DeviceLockOutcome Acquire(std::string_view usbPortPath);
    void Release();
    bool Held() const;
    // Why the last Acquire ended in Error.
    const std::string& Error() const { return error_; }

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string name_;
    std::string error_;
};

// The name the lock takes for a USB port path: letters, digits, '.', '-'
// and '_' kept, every other byte written as "%XX", so that two paths never
// share a name and no name leaves its directory; a long path is shortened
// and given a hash of the whole. Never empty.
std::string DeviceLockName(std::string_view usbPortPath);

// Whether any device's lock is held by another updater now, whichever device
// it names: tells a device in the middle of an update, away from the bus
// while it restarts, from one that is not there. Always false on Windows,
// where named mutexes cannot be listed.
bool AnyDeviceLockHeld();
