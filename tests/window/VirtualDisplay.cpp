/*
 * Runs Xvfb as a child process and reads window titles back through Xlib. The constructor passes
 * the server a pipe as descriptor 3 and blocks until its display number arrives or the wait fails,
 * which leaves the name empty. The destructor terminates the child and reaps it.
 */
#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb writes its display number once it accepts connections.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    // The 20 s limit applies to each byte. End of file also ends the loop, so a server that exits
    // early does not use up the wait.
    pollfd waiting{fd, POLLIN, 0};
    char c = 0;
    while (poll(&waiting, 1, 20000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test, even when the test is killed, and
        // holds none of its output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl sends no signal; the changed parent id reveals it.
        if (getppid() != parent) _exit(127);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // dup2 clears close-on-exec, so the server inherits descriptor 3.
        dup2(ready[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy left open, the read would never see end of file after the server exits.
    close(ready[1]);
    if (pid_ > 0) name_ = ReadDisplayNumber(ready[0]);
    close(ready[0]);
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string ShownWindowTitle(const std::string& display, unsigned long window) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return {};
    const Atom property = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 1024 reads up to 4096 bytes of title.
    if (XGetWindowProperty(x, window, property, 0, 1024, False, utf8, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(x);
    return title;
}
