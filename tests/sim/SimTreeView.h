#pragma once

#include <string>

// What discovery reads of one tty in the simulator's tree: the USB device's attributes behind
// the class link, and where the links point.
struct TtyView {
    bool present = false;
    std::string usbPath;  // the USB device directory's name, "1-1.1"
    std::string vendorId, productId, product, devnum, devpath, dev, deviceLink, devLink;
};

TtyView ViewTty(const std::string& root, const std::string& tty);
std::string ReadText(const std::string& path);
std::string LinkTarget(const std::string& path);
