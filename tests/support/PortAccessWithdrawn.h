#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "UnprivilegedUser.h"

// Takes the right to open one port of a simulator's root away from this
// process for the object's lifetime: as root by acting as an unprivileged
// user (the port's node belongs to root), otherwise by clearing the node's
// permission bits. The root's tree stays readable.
class PortAccessWithdrawn {
  public:
    PortAccessWithdrawn(const std::string& sysroot, const std::string& portName);
    ~PortAccessWithdrawn();
    PortAccessWithdrawn(const PortAccessWithdrawn&) = delete;
    PortAccessWithdrawn& operator=(const PortAccessWithdrawn&) = delete;

    bool Withdrawn() const { return withdrawn_; }

  private:
    std::string node_;
    std::optional<UnprivilegedUser> user_;  // as root
    bool withdrawn_ = false;
    mode_t mode_ = 0;
};
