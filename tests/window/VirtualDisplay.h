#pragma once

#include <sys/types.h>

#include <string>

// An X server of the test's own (Xvfb), started on the first free display and
// stopped with the object.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not come up.
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The title the windowing system shows for an X window (its _NET_WM_NAME);
// empty when it has none yet. Kept apart from Qt's headers, which clash with
// the X headers' macros.
std::string ShownWindowTitle(const std::string& display, unsigned long window);
