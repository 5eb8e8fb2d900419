#include "UnprivilegedUser.h"

#include <unistd.h>

#include <cstdlib>

UnprivilegedUser::UnprivilegedUser() {
    if (geteuid() != 0) {
        unprivileged_ = true;
        return;
    }
    if (setegid(Nobody) != 0) return;
    if (seteuid(Nobody) != 0) {
        if (setegid(0) != 0) std::abort();
        return;
    }
    dropped_ = true;
    unprivileged_ = true;
}

UnprivilegedUser::~UnprivilegedUser() {
    // A test process left without its privileges would fail in odd ways.
    if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
}
