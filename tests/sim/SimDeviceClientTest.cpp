// The test client's promise that no simulator outlives the test that started it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "SimDevice.h"

namespace {

// Gone, or a zombie that nothing will reap in a container without an init.
bool ProcessEnded(pid_t pid) {
    // The kernel drops the /proc entry once the process has been reaped, so a file that will not
    // open means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold blanks or brackets, so the last
    // bracket is the anchor: in "123 (sim) Z 1" it is at index 8 and the state letter at 10.
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(SimDeviceClientTest, SimulatorDiesWithTheProcessThatStartedIt) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        close(channel[0]);
        SimDevice sim;
        if (!sim.Start()) _exit(1);
        const std::string report = std::to_string(sim.Pid()) + " " + sim.Root() + "\n";
        if (write(channel[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);  // no destructor runs: the simulator is left to the kernel
    }
    // The read loop below ends at end of file, which cannot come while this process still holds a
    // write end of its own.
    close(channel[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    // Exit status 1 means the simulator did not start, 2 that the report could not be written.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // stoi stops at the blank, so "4711 /tmp/x\n" gives 4711 here and "/tmp/x" as the root below.
    const pid_t simulator = std::stoi(report);
    const std::string root =
        report.substr(report.find(' ') + 1, report.find('\n') - report.find(' ') - 1);
    bool ended = false;
    // The simulator's end is not synchronous with the tester's exit, hence polling with a limit
    // instead of a single look.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(ended = ProcessEnded(simulator)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended);
    // The tester left through _exit, so its root directory is removed here; a failure to do so
    // must not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

TEST(SimDeviceClientTest, StartFailsCleanlyWithoutTheSimulator) {
    SimOptions options;
    options.simulatorPath = "/nonexistent/mervix-sim";
    SimDevice sim(options);
    EXPECT_FALSE(sim.Start(2000));
    EXPECT_FALSE(sim.Error().empty());
    EXPECT_FALSE(sim.Running());
    EXPECT_EQ(sim.State(), SimState::Absent);
}

}  // namespace
