/*
 * Builds a throwaway D-Bus setup in a fresh temporary directory: the constructor writes a bus
 * configuration, starts dbus-daemon on a socket there, points the environment at it and then
 * starts the Python service. The service reports through a journal file, which the reading methods
 * open anew on each call, so nothing is cached. A failed start is kept in error_ rather than
 * thrown, so a test has to look at Error() first.
 */
#include "StandInLogind.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Debian's interpreter: the D-Bus binding is its package.
constexpr char kPython[] = "/usr/bin/python3";

// quiet: the child's own warnings (the bus's about its limits) go nowhere.
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet = false) {
    // The array is ready before fork, so the child only has to open, redirect and exec. execv
    // searches no PATH, so the first argument must be a full path.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            const int nowhere = open("/dev/null", O_WRONLY);
            if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process; the parent notices only when its wait times out.
        _exit(127);
    }
    return child;
}

void Stop(pid_t child) {
    // Covers a child that was not started and a failed fork, both -1: kill(-1) would signal every
    // process this user may signal.
    if (child <= 0) return;
    kill(child, SIGTERM);
    int status = 0;
    // Blocks until the child has ended, so that its files can be deleted afterwards and no zombie
    // is left.
    waitpid(child, &status, 0);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

bool WaitFor(const auto& condition, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

StandInLogind::StandInLogind() {
    char pattern[] = "/tmp/mervix-logind-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "no temporary directory";
        return;
    }
    directory_ = pattern;
    journalPath_ = directory_ + "/journal";
    const std::string socket = directory_ + "/bus";
    const std::string config = directory_ + "/bus.conf";
    std::ofstream(config) << "<busconfig>\n"
                             "  <listen>unix:path="
                          << socket
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/><allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\"/><allow receive_sender=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    bus_ =
        Spawn({"/usr/bin/dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config}, true);
    struct stat seen {};
    if (!WaitFor([&] { return stat(socket.c_str(), &seen) == 0; }, 10000)) {
        error_ = "dbus-daemon did not start";
        return;
    }
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        oldAddress_ = old;
    }
    // The service is handed only the journal's path, so the bus address must be in the environment
    // before the second Spawn copies it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    service_ = Spawn({kPython, MERVIX_TEST_STANDIN_LOGIN1, journalPath_});
    if (!WaitFor([&] { return !Lines(journalPath_).empty(); }, 20000))
        error_ = "the stand-in login1 service did not start";
}

StandInLogind::~StandInLogind() {
    Stop(service_);
    Stop(bus_);
    if (hadAddress_)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!directory_.empty()) {
        for (const char* name : {"/journal", "/bus", "/bus.conf"})
            unlink((directory_ + name).c_str());
        rmdir(directory_.c_str());
    }
}

std::vector<std::string> StandInLogind::Journal() const {
    std::vector<std::string> lines = Lines(journalPath_);
    if (!lines.empty() && lines.front() == "ready") lines.erase(lines.begin());
    return lines;
}

std::vector<std::string> StandInLogind::WaitForJournal(std::size_t count, int timeoutMs) const {
    // The wait's result is dropped: after a timeout the caller gets fewer than count entries.
    WaitFor([&] { return Journal().size() >= count; }, timeoutMs);
    return Journal();
}

int StandInLogind::Held() const {
    int held = 0;
    // Two takes and one release give 1 + 1 - 1 = 1.
    for (const std::string& line : Journal()) held += line == "release" ? -1 : 1;
    return held;
}
