#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// One run of the mervix-update executable as a child process.
struct ToolRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
    long long elapsedMs = 0;
    bool timedOut = false;  // killed after the time limit
    int signal = 0;         // the signal that ended it, 0 when it exited
};

// Runs the tool with the arguments and MERVIX_SYSROOT set to sysroot (unset
// when empty); kills it after timeoutMs. With errColumns, standard error is a
// pseudo-terminal that many columns wide (raw: its bytes arrive unchanged).
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& sysroot,
                int timeoutMs = 60000, int errColumns = 0);
// The same, calling whileRunning with the child's process id and its output
// so far every 10 ms or so until it ends (to signal it, or to act on what it
// says, at a moment of the test's choosing).
using WhileRunning = std::function<void(pid_t pid, const ToolRun& soFar)>;
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& sysroot,
                int timeoutMs, int errColumns, const WhileRunning& whileRunning);

// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);
