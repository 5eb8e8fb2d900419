// The per-device lock between processes: flock files under the system root's
// run/lock, held and released as the updaters would.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SysfsTree.h"
#include "lock/DeviceLock.h"

namespace {

namespace fs = std::filesystem;

// Points the lock at a fresh root for the test's life.
class DeviceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* previous = getenv("MERVIX_SYSROOT");
        if (previous != nullptr) saved_ = previous;
        hadPrevious_ = previous != nullptr;
        setenv("MERVIX_SYSROOT", tree_.Root().c_str(), 1);
    }
    void TearDown() override {
        if (hadPrevious_) {
            setenv("MERVIX_SYSROOT", saved_.c_str(), 1);
        } else {
            unsetenv("MERVIX_SYSROOT");
        }
    }

    std::string LockDir() const { return tree_.Root() + "/run/lock"; }

    // A child process that takes the lock, reports the outcome through a pipe
    // and then waits to be killed.
    pid_t HoldInChild(const std::string& usbPortPath, DeviceLockOutcome& outcome) {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            DeviceLock lock;
            const char result = static_cast<char>(lock.Acquire(usbPortPath));
            if (write(ends[1], &result, 1) != 1) _exit(2);
            for (;;) pause();
        }
        close(ends[1]);
        char result = -1;
        const bool reported = read(ends[0], &result, 1) == 1;
        close(ends[0]);
        outcome = reported ? static_cast<DeviceLockOutcome>(result) : DeviceLockOutcome::Error;
        return child;
    }

    static void Kill(pid_t child) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    SysfsTree tree_;

  private:
    std::string saved_;
    bool hadPrevious_ = false;
};

TEST_F(DeviceLockTest, OneHolderPerUsbPortInAndAcrossProcesses) {
    DeviceLock first;
    ASSERT_EQ(first.Acquire("1-1.4"), DeviceLockOutcome::Acquired) << first.Error();
    EXPECT_TRUE(first.Held());

    DeviceLock second;
    EXPECT_EQ(second.Acquire("1-1.4"), DeviceLockOutcome::HeldByAnother);
    EXPECT_FALSE(second.Held());
    DeviceLockOutcome childOutcome{};
    pid_t child = HoldInChild("1-1.4", childOutcome);
    ASSERT_GT(child, 0);
    EXPECT_EQ(childOutcome, DeviceLockOutcome::HeldByAnother);
    Kill(child);

    DeviceLock otherPort;  // another device is another lock
    EXPECT_EQ(otherPort.Acquire("1-1.5"), DeviceLockOutcome::Acquired);

    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(second.Acquire("1-1.4"), DeviceLockOutcome::Acquired);

    DeviceLock moved(std::move(second));
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(first.Acquire("1-1.4"), DeviceLockOutcome::HeldByAnother);
}

TEST_F(DeviceLockTest, AHolderThatDiedNeverBlocks) {
    DeviceLockOutcome childOutcome{};
    const pid_t child = HoldInChild("2-3", childOutcome);
    ASSERT_GT(child, 0);
    ASSERT_EQ(childOutcome, DeviceLockOutcome::Acquired);
    DeviceLock lock;
    EXPECT_EQ(lock.Acquire("2-3"), DeviceLockOutcome::HeldByAnother);
    Kill(child);  // no chance to release: the file stays behind
    EXPECT_TRUE(fs::exists(LockDir() + "/mervix-2-3.lock"));
    EXPECT_EQ(lock.Acquire("2-3"), DeviceLockOutcome::Acquired);
}

TEST_F(DeviceLockTest, LockFilesStayInTheirDirectoryAndAreNotFollowed) {
    DeviceLock hostile;
    ASSERT_EQ(hostile.Acquire("../../x\x1b/y"), DeviceLockOutcome::Acquired) << hostile.Error();
    EXPECT_TRUE(fs::exists(LockDir() + "/mervix-%2E.%2F..%2Fx%1B%2Fy.lock"));
    struct stat info {};
    ASSERT_EQ(stat((LockDir() + "/mervix-%2E.%2F..%2Fx%1B%2Fy.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A link planted where a lock file will go is not followed, and what it
    // points at is not created.
    const std::string target = tree_.Root() + "/planted-target";
    fs::create_symlink(target, LockDir() + "/mervix-1-9.lock");
    DeviceLock planted;
    EXPECT_EQ(planted.Acquire("1-9"), DeviceLockOutcome::Error);
    EXPECT_NE(planted.Error(), "");
    EXPECT_FALSE(fs::exists(target));

    // So is a FIFO: the lock does not stall on it.
    ASSERT_EQ(mkfifo((LockDir() + "/mervix-1-8.lock").c_str(), 0644), 0);
    DeviceLock fifo;
    EXPECT_EQ(fifo.Acquire("1-8"), DeviceLockOutcome::Error);
}

}  // namespace
