/*
 * Writes one JSON line for each port that arrives or leaves. Plug and Unplug only choose the event
 * word; Line adds the time and the port's details. The time comes from SimMilliseconds, so it can
 * be compared with the times in the record.
 */
#include "PlugEvents.h"

#include "RecordLog.h"

namespace {

// Begins with a comma, so it must follow another field. The text is escaped, but the name is
// inserted as it stands.
std::string Field(const char* name, const std::string& text) {
    return std::string(",\"") + name + "\":\"" + JsonEscape(text) + "\"";
}

}  // namespace

PlugEvents::~PlugEvents() {
    if (file_) std::fclose(file_);
}

bool PlugEvents::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void PlugEvents::Plug(int device, const char* mode, const UsbTtyPort& port,
                      const std::string& link) {
    Line(device, "plug", mode, port, link);
}

void PlugEvents::Unplug(int device, const char* mode, const UsbTtyPort& port,
                        const std::string& link) {
    Line(device, "unplug", mode, port, link);
}

void PlugEvents::Line(int device, const char* event, const char* mode, const UsbTtyPort& port,
                      const std::string& link) {
    // Without an open file the events are dropped silently.
    if (!file_) return;
    const std::string line =
        "{\"t\":" + std::to_string(SimMilliseconds()) + ",\"dev\":" + std::to_string(device) +
        Field("event", event) + Field("mode", mode) + Field("usb", port.usbPath) +
        Field("tty", port.ttyName) + Field("link", link) + Field("vid", port.vendorId) +
        Field("pid", port.productId) + Field("product", port.product) +
        Field("serial", port.serial) + ",\"devnum\":" + std::to_string(port.devnum) + "}\n";
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}
