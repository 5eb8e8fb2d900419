// The per-device lock as a named mutex: held by another process (this test
// program started again as a holder), and free again once that holder is
// gone without releasing it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "lock/DeviceLock.h"

namespace {

// Does two jobs: being set makes the process the holder, and its value is the path to lock.
const char kHolderVariable[] = "MERVIX_LOCK_TEST_HOLDER";
const wchar_t kReadyEvent[] = L"Local\\mervix-lock-test-ready";

// The holder: takes the lock, says so, and waits to be ended.
TEST(DeviceLockWin32, Holder) {
    if (std::getenv(kHolderVariable) == nullptr) GTEST_SKIP() << "run by the test below only";
    DeviceLock lock;
    // Opens the event without creating it, so the starting test must have made it first.
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(lock.Acquire(std::getenv(kHolderVariable)), DeviceLockOutcome::Acquired);
    SetEvent(ready);
    // Keeps the lock object alive, so its destructor never gives the lock back before the process
    // is ended.
    Sleep(INFINITE);
}

TEST(DeviceLockWin32, OneHolderPerUsbPortAndNoneOnceTheHolderIsGone) {
    if (std::getenv(kHolderVariable) != nullptr) GTEST_SKIP();
    const std::string path = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)";
    DeviceLock first;
    ASSERT_EQ(first.Acquire(path), DeviceLockOutcome::Acquired) << first.Error();
    DeviceLock second;
    // A Win32 mutex lets its owning thread take it again, so refusing a second object on this same
    // thread needs more than a wait on the mutex.
    EXPECT_EQ(second.Acquire(path), DeviceLockOutcome::HeldByAnother);
    // Must come before the holder starts, or its Acquire would fail and the event would stay
    // unset.
    first.Release();

    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
    ASSERT_NE(ready, nullptr);
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    // The child inherits the environment as it is at CreateProcessW, so the variable is set just
    // before and removed straight after.
    SetEnvironmentVariableA(kHolderVariable, path.c_str());
    // CreateProcessW may write into the command line, hence a modifiable string. The quotes keep a
    // path with blanks in one piece.
    std::wstring commandLine =
        L"\"" + std::wstring(program) + L"\" --gtest_filter=DeviceLockWin32.Holder";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    const BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &holder);
    SetEnvironmentVariableA(kHolderVariable, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);

    EXPECT_EQ(second.Acquire(path), DeviceLockOutcome::HeldByAnother);
    TerminateProcess(holder.hProcess, 1);
    // TerminateProcess returns before the process is gone, so the abandoned lock is tried only
    // after this wait.
    WaitForSingleObject(holder.hProcess, 60000);
    EXPECT_EQ(second.Acquire(path), DeviceLockOutcome::Acquired) << second.Error();
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
    CloseHandle(ready);
}

}  // namespace
