/*
 * Opens a raw, non-blocking terminal pair and closes it again if a later step fails.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

bool PseudoTerminal::Open() {
    // Opening again would otherwise overwrite the old descriptors and leak them.
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) return false;
    const char* name = nullptr;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || (name = ptsname(master_)) == nullptr) {
        Close();
        return false;
    }
    // Copied at once because ptsname may reuse its buffer on the next call.
    slavePath_ = name;
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
        Close();
        return false;
    }
    // The device's bytes must reach the updater unchanged even before it configures the port.
    cfmakeraw(&settings);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        Close();
        return false;
    }
    return true;
}

void PseudoTerminal::Close() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    // The reset lets the destructor call Close again without closing a descriptor twice.
    master_ = slave_ = -1;
    slavePath_.clear();
}
