#include "PortAccessWithdrawn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

PortAccessWithdrawn::PortAccessWithdrawn(const std::string& sysroot, const std::string& portName) {
    char node[PATH_MAX];
    if (realpath((sysroot + portName).c_str(), node) == nullptr) return;
    node_ = node;
    if (geteuid() == 0) {
        // The unprivileged user must still find the device in the tree.
        if (chmod(sysroot.c_str(), 0755) != 0) return;
        user_.emplace();
        withdrawn_ = user_->Dropped();
    } else {
        struct stat status {};
        withdrawn_ = stat(node_.c_str(), &status) == 0 && chmod(node_.c_str(), 0) == 0;
        mode_ = status.st_mode & 07777;
    }
}

PortAccessWithdrawn::~PortAccessWithdrawn() {
    // As root, the user's end gives the privileges back.
    if (!user_ && withdrawn_) chmod(node_.c_str(), mode_);
}
