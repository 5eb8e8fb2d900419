#pragma once

#include <sys/types.h>

// Acts, for the object's lifetime, as a user without root's privileges: as
// root, the effective user and group become "nobody" (the real ones stay, so
// that the privileges come back at the end); otherwise the process has none
// to drop and nothing changes. Tests of refused permissions use it, as the
// suite often runs as root, which the system refuses nothing.
class UnprivilegedUser {
  public:
    static constexpr uid_t Nobody = 65534;

    UnprivilegedUser();
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // The process now runs without root's privileges.
    bool Unprivileged() const { return unprivileged_; }
    // It dropped them for this object, and takes them back at its end.
    bool Dropped() const { return dropped_; }

  private:
    bool dropped_ = false;
    bool unprivileged_ = false;
};
