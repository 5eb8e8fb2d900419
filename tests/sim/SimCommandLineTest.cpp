// The simulator as a user starts it by hand: its help, its usage errors, and --stay, which
// keeps it running after its input closes until a signal ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SimTreeView.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The files are read anew at each call, so the output can be watched while the process is still
// running.
struct Outputs {
    std::string directory;
    std::string Out() const { return ReadText(directory + "/out"); }
    std::string Err() const { return ReadText(directory + "/err"); }
};

// The simulator with stdin from /dev/null and its outputs in files.
class SimProcess {
  public:
    // The arguments are taken by value because argv points into these strings, which must stay
    // unchanged until execv. Everything that allocates memory is done before fork, which leaves
    // the child with system calls only.
    explicit SimProcess(std::vector<std::string> arguments) {
        char pattern[] = "/tmp/mervix-simcli-XXXXXX";
        if (mkdtemp(pattern) != nullptr) outputs_.directory = pattern;
        arguments.insert(arguments.begin(), MERVIX_SIM_BINARY);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = outputs_.directory + "/out";
        const std::string err = outputs_.directory + "/err";
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, STDIN_FILENO);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and 127 differs from the 0 and 2 that the tests
            // expect.
            _exit(127);
        }
    }
    // Kills and reaps a process that a test left running. Once WaitExit has reaped it, the pid may
    // belong to another process, so exited_ prevents a signal to it.
    ~SimProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(outputs_.directory, ignored);
    }

    // The exit status once the process has ended within timeoutMs; -1 when it still runs.
    int WaitExit(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Searches all output so far, so text printed before the call counts too.
    bool WaitForOutput(const std::string& text, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (outputs_.Out().find(text) == std::string::npos) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Meant for use before WaitExit has reaped the process, as the pid is no longer its own
    // afterwards.
    void Signal(int number) { kill(pid_, number); }
    const Outputs& Output() const { return outputs_; }

  private:
    Outputs outputs_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

TEST(SimCommandLineTest, HelpGoesToStandardOutput) {
    for (const char* flag : {"--help", "-h"}) {
        SimProcess sim({flag});
        EXPECT_EQ(sim.WaitExit(10000), 0) << flag;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(sim.Output().Out().rfind("usage: mervix-sim --root <dir>", 0), 0u) << flag;
        EXPECT_NE(sim.Output().Out().find("--stay"), std::string::npos);
        EXPECT_EQ(sim.Output().Err(), "");
    }
}

TEST(SimCommandLineTest, BadUsageGoesToStandardErrorWithExitCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                                // no root
        {"--root", "/tmp/x", "--frobnicate"},              // unknown option
        {"--root"},                                        // missing value
        {"--root", "/tmp/x", "--devices", "many"},         // not a number
        {"--root", "/tmp/x", "--device-version", "3.33"},  // no device number
        {"--root", "/tmp/x", "--device-start", "0=sleeping"},
        {"--root", "/tmp/x", "--fault", "no-such-fault"},
    };
    for (const auto& arguments : cases) {
        SimProcess sim(arguments);
        EXPECT_EQ(sim.WaitExit(10000), 2) << ::testing::PrintToString(arguments);
        // Standard output must stay empty, so that a script reading it never takes the usage text
        // for a result.
        EXPECT_EQ(sim.Output().Out(), "");
        EXPECT_NE(sim.Output().Err().find("usage: mervix-sim"), std::string::npos);
    }
}

struct EndCase {
    const char* name;
    bool stay;
    int signal;  // 0: none sent
};

class SimEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(SimEndTest, EndsCleanlyAndTakesItsTreeAlong) {
    const EndCase& c = GetParam();
    // The test makes and removes this directory itself; SimProcess removes only the one that holds
    // the outputs.
    char pattern[] = "/tmp/mervix-simroot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    std::vector<std::string> arguments = {"--root", root, "--reenum-ms", "100"};
    // Standard input is /dev/null and so ends at once. Without --stay that alone makes the
    // simulator finish, and no signal is needed.
    if (c.stay) arguments.push_back("--stay");
    SimProcess sim(arguments);
    // Waiting for this line ensures that the tree is up before a signal is sent or its removal is
    // checked.
    ASSERT_TRUE(sim.WaitForOutput("ready\n", 10000)) << sim.Output().Err();

    if (c.stay) {
        // Its input closed long ago; it goes on serving its device.
        EXPECT_EQ(sim.WaitExit(500), -1);
        EXPECT_TRUE(ViewTty(root, "ttyACM0").present);
    }
    if (c.signal != 0) sim.Signal(c.signal);
    // Status 0 shows that the simulator handled the signal and ended by itself. Had the signal
    // killed it, WaitExit would return 143 for SIGTERM or 130 for SIGINT.
    EXPECT_EQ(sim.WaitExit(10000), 0);
    EXPECT_FALSE(fs::exists(root + "/sys"));
    EXPECT_FALSE(fs::exists(root + "/dev"));
    EXPECT_EQ(fs::file_size(root + "/flash0.bin"), 256u * 1024u) << "the flash is kept";
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

const EndCase EndCases[] = {
    {"InputClosed", false, 0},
    {"StayUntilSigterm", true, SIGTERM},
    {"StayUntilSigint", true, SIGINT},
};

INSTANTIATE_TEST_SUITE_P(Cases, SimEndTest, ::testing::ValuesIn(EndCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
