#pragma once

#include <string>

// What a USB serial port looks like in sysfs: the USB device, its first interface and the tty
// below it. Attribute texts are given without the trailing newline the kernel adds.
struct UsbTtyPort {
    int usbPort = 1;        // the device is "1-<usbPort>" on bus 1
    std::string vendorId;   // four lower-case hex digits, "2341"
    std::string productId;  // "804d"
    std::string product;
    std::string manufacturer;
    std::string serial;
    int devnum = 0;
    std::string ttyName;  // "ttyACM0" or "ttyUSB0"
    int ttyMajor = 166;
    int ttyMinor = 0;
    // A USB-serial adapter puts a port device between the interface and the tty
    // (.../1-P:1.0/ttyUSB0/tty/ttyUSB0); a CDC-ACM tty hangs off the interface itself.
    bool adapterLayout = false;
};

// Builds and tears down the sysfs and /dev entries of ports under one root directory, in the
// order the kernel and udev make them visible: on arrival the class link comes last (created
// atomically), on removal it goes first.
class UsbTtyTree {
  public:
    explicit UsbTtyTree(std::string root) : root_(std::move(root)) {}

    bool Prepare() const;  // the fixed directories
    // devTarget is what dev/<tty> links to (the pty slave, or a missing path for a port that
    // cannot be opened yet).
    bool Add(const UsbTtyPort& port, const std::string& devTarget) const;
    bool RetargetDevLink(const std::string& ttyName, const std::string& devTarget) const;
    void Remove(const UsbTtyPort& port) const;

    const std::string& Root() const { return root_; }

  private:
    std::string UsbDeviceDir(const UsbTtyPort& port) const;
    std::string TtyDirRelative(const UsbTtyPort& port) const;  // from the USB bus directory
    std::string root_;
};
