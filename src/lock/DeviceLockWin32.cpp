#include <windows.h>

#include <mutex>
#include <set>
#include <utility>

#include "lock/DeviceLock.h"

namespace {

// A thread may take a mutex it owns again, so a second lock in this process
// would not see the first: the names held here are kept apart.
std::mutex heldNamesGuard;
std::set<std::string> heldNames;

std::string SystemError(const std::string& what, DWORD error) {
    return what + ": error " + std::to_string(error);
}

std::wstring WideName(const char* prefix, const std::string& name) {
    // The name is ASCII by construction.
    std::wstring wide;
    for (const char* p = prefix; *p != '\0'; ++p) wide += static_cast<wchar_t>(*p);
    for (const char c : name) wide += static_cast<wchar_t>(c);
    return wide;
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
    }
    return *this;
}

DeviceLockOutcome DeviceLock::Acquire(std::string_view usbPortPath) {
    Release();
    error_.clear();
    name_ = DeviceLockName(usbPortPath);
    {
        const std::lock_guard<std::mutex> guard(heldNamesGuard);
        if (heldNames.count(name_) != 0) return DeviceLockOutcome::HeldByAnother;
    }
    HANDLE mutex = nullptr;
    DWORD failure = 0;
    // Global\ reaches every session; a user without the right to create
    // global objects gets the session's own namespace.
    for (const char* prefix : {"Global\\mervix-", "Local\\mervix-"}) {
        mutex = CreateMutexW(nullptr, FALSE, WideName(prefix, name_).c_str());
        if (mutex != nullptr) break;
        failure = GetLastError();
    }
    if (mutex == nullptr) {
        error_ = SystemError("cannot create the device mutex", failure);
        return DeviceLockOutcome::Error;
    }
    const DWORD wait = WaitForSingleObject(mutex, 0);
    // WAIT_ABANDONED: the holder ended without releasing; the lock is ours.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        const std::lock_guard<std::mutex> guard(heldNamesGuard);
        heldNames.insert(name_);
        handle_ = mutex;
        return DeviceLockOutcome::Acquired;
    }
    const DWORD waitError = GetLastError();
    CloseHandle(mutex);
    if (wait == WAIT_TIMEOUT) return DeviceLockOutcome::HeldByAnother;
    error_ = SystemError("cannot take the device mutex", waitError);
    return DeviceLockOutcome::Error;
}

void DeviceLock::Release() {
    if (handle_ == nullptr) return;
    ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    const std::lock_guard<std::mutex> guard(heldNamesGuard);
    heldNames.erase(name_);
}

bool DeviceLock::Held() const {
    return handle_ != nullptr;
}

bool AnyDeviceLockHeld() {
    return false;
}
