#pragma once

#include <string>

// What a USB serial port looks like in sysfs: the USB device, its first interface and the tty
// below it. Attribute texts are given without the trailing newline the kernel adds.
struct UsbTtyPort {
    // The USB device's sysfs name: bus, then the hub ports from the root down ("1-1.4" is port 4
    // of the hub on the root hub's port 1). It names the physical port, so it stays the same
    // across re-enumeration while the device number and the tty name change.
    std::string usbPath = "1-1.1";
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

// How the tty class directory can be made unreadable. Both work whatever the reader's
// privileges (root ignores permission bits): opening the directory fails with ENOTDIR (a
// plain file stands in its place) or ELOOP (a link to itself stands in its place).
enum class ClassDirFault { None, NotADirectory, LinkLoop };

// Builds and tears down the sysfs and /dev entries of ports under one root directory, in the
// order the kernel and udev make them visible: on arrival the class link comes last (created
// atomically), on removal it goes first. All devices the simulator owns hang off one hub on
// the root hub's port 1 ("1-1"), which is there from Prepare to Dismantle.
class UsbTtyTree {
  public:
    static constexpr int HubDevnum = 2;  // 1 is the root hub

    explicit UsbTtyTree(std::string root) : root_(std::move(root)) {}

    bool Prepare() const;  // the fixed directories and the hub
    // Removes everything Prepare and Add made (not the root itself).
    void Dismantle() const;
    // devTarget is what dev/<tty> links to (the pty slave, or a missing path for a port that
    // cannot be opened yet).
    bool Add(const UsbTtyPort& port, const std::string& devTarget);
    bool RetargetDevLink(const std::string& ttyName, const std::string& devTarget) const;
    void Remove(const UsbTtyPort& port);
    // Ports keep coming and going while the fault lasts; lifting it shows them as they are.
    bool SetClassDirFault(ClassDirFault fault);

    const std::string& Root() const { return root_; }

  private:
    std::string ClassDir() const;  // where the class links are kept now
    std::string root_;
    ClassDirFault fault_ = ClassDirFault::None;
    int setAside_ = 0;  // device directories moved out of sight so far
};
