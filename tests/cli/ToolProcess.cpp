/*
 * Runs the tool as a child process and gathers its standard output and standard error separately
 * until both streams end or the time limit passes. The child gets its arguments and environment
 * from buffers prepared in the parent, and its error stream may be a pseudo-terminal instead of a
 * pipe. The parent reads both streams in one poll loop, so neither can fill up and block the
 * child, and then collects the exit status or signal.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Everything the child needs is built before the fork.
std::vector<std::string> ChildEnvironment(const std::string& sysroot) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // 15 is the length of the prefix with its equals sign. The caller's own setting is dropped
        // even when sysroot is empty, so it never reaches the child.
        if (std::strncmp(*entry, "MERVIX_SYSROOT=", 15) != 0) environment.emplace_back(*entry);
    }
    if (!sysroot.empty()) environment.push_back("MERVIX_SYSROOT=" + sysroot);
    return environment;
}

// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged while
// they are used. execve needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A raw pseudo-terminal of the given width as a pipe's two ends: [0] the
// master to read, [1] the terminal the child writes to.
bool OpenTerminal(int ends[2], int columns) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int terminal = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios settings{};
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    // The order counts: settings must be read before cfmakeraw changes them. Raw mode keeps the
    // terminal from turning each newline into carriage return and newline, so the test sees the
    // bytes as written.
    if (terminal < 0 || tcgetattr(terminal, &settings) != 0 ||
        (cfmakeraw(&settings), tcsetattr(terminal, TCSANOW, &settings)) != 0 ||
        ioctl(terminal, TIOCSWINSZ, &size) != 0) {
        if (terminal >= 0) close(terminal);
        close(master);
        return false;
    }
    ends[0] = master;
    ends[1] = terminal;
    return true;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& sysroot,
                int timeoutMs, int errColumns) {
    return RunTool(arguments, sysroot, timeoutMs, errColumns, nullptr);
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& sysroot,
                int timeoutMs, int errColumns, const WhileRunning& whileRunning) {
    ToolRun run;
    std::vector<std::string> argvTexts{MERVIX_UPDATE_BINARY};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envTexts = ChildEnvironment(sysroot);
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<char*> envp = Pointers(envTexts);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps these ends out of any other tool started meanwhile from another thread;
    // a write end held there would delay the end of the stream. The copies dup2 makes in the child
    // do not carry the flag and survive execve.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    const bool errOpened =
        errColumns > 0 ? OpenTerminal(errPipe, errColumns) : pipe2(errPipe, O_CLOEXEC) == 0;
    if (!errOpened) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    const long long start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test acting as another user (seteuid) runs the tool as that user
        // alone; mixed ids would also keep the sanitizers from inspecting it.
        const gid_t group = getegid();
        const uid_t user = geteuid();
        // The group goes first, because a process that has given up its user may no longer change
        // its group.
        if (setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) _exit(126);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its write ends, or it would never see the streams end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const long long left = start + timeoutMs - NowMs();
        if (left <= 0) {
            run.timedOut = true;
            // The output read so far stays in run. SIGKILL cannot be caught, so the waitpid below
            // does not hang on a tool that ignores signals.
            kill(pid, SIGKILL);
            break;
        }
        if (whileRunning) whileRunning(pid, run);
        // With a callback the loop comes round at least about every 10 ms, even when the tool is
        // silent; without one it sleeps until output or the time limit.
        const long long wait = whileRunning ? std::min(left, 10LL) : left;
        if (poll(fds, 2, static_cast<int>(wait)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN, since a hang-up arrives without being asked for.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                // End of a pipe; a pseudo-terminal's master reports EIO once
                // the child's side is closed.
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can be read on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only a timeout leaves descriptors open here.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.elapsedMs = NowMs() - start;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// A final newline adds no empty line, but blank lines between others are kept: "a\n\nb\n" gives a,
// an empty line and b. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
