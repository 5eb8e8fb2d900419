#pragma once

#include <cstdio>
#include <string>

#include "UsbTtyTree.h"

// The ports' arrivals and departures, one JSON object per line, flushed at once, for a
// follower that mirrors them into another system's device list (the Wine bridge). Written
// after a port's entries are complete, and before they are removed:
//   {"t":<ms>,"dev":<device or -1 for a foreign port>,"event":"plug"|"unplug",
//    "mode":"app"|"bootloader"|"foreign","usb":"1-1.2","tty":"ttyACM0",
//    "link":"<root>/dev/ttyACM0","vid":"2341","pid":"804d","product":"LOSKAR MERVIX",
//    "serial":"MX100001","devnum":5}
// Texts are escaped as in the record: bytes outside printable ASCII become \u00XX, so a
// reader gets the raw bytes back by encoding the decoded text as Latin-1.
class PlugEvents {
  public:
    PlugEvents() = default;
    ~PlugEvents();
    PlugEvents(const PlugEvents&) = delete;
    PlugEvents& operator=(const PlugEvents&) = delete;

    bool Open(const std::string& path);
    void Plug(int device, const char* mode, const UsbTtyPort& port, const std::string& link);
    void Unplug(int device, const char* mode, const UsbTtyPort& port, const std::string& link);

  private:
    void Line(int device, const char* event, const char* mode, const UsbTtyPort& port,
              const std::string& link);
    std::FILE* file_ = nullptr;
};
