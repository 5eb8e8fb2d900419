#include "PortAccessWithdrawn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

constexpr uid_t NobodyId = 65534;

}  // namespace

PortAccessWithdrawn::PortAccessWithdrawn(const std::string& sysroot, const std::string& portName) {
    char node[PATH_MAX];
    if (realpath((sysroot + portName).c_str(), node) == nullptr) return;
    node_ = node;
    if (geteuid() == 0) {
        // The unprivileged user must still find the device in the tree.
        if (chmod(sysroot.c_str(), 0755) != 0) return;
        asRoot_ = setegid(NobodyId) == 0 && seteuid(NobodyId) == 0;
        withdrawn_ = asRoot_;
    } else {
        struct stat status {};
        withdrawn_ = stat(node_.c_str(), &status) == 0 && chmod(node_.c_str(), 0) == 0;
        mode_ = status.st_mode & 07777;
    }
}

PortAccessWithdrawn::~PortAccessWithdrawn() {
    if (asRoot_) {
        // A test process left without its privileges would fail in odd ways.
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    } else if (withdrawn_) {
        chmod(node_.c_str(), mode_);
    }
}
