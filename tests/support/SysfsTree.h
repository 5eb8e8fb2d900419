#pragma once

#include <optional>
#include <string>

// A sysfs-like tree in a fresh temporary directory, laid out as the kernel
// lays out /sys (real directories, relative symlinks, attribute files ending
// in a newline), for tests that point the lookups at it. Removed on
// destruction.
//
//   sys/devices/pci0000:00/0000:00:14.0/usbB/B-P/             idVendor, product, busnum, ...
//   sys/devices/pci0000:00/0000:00:14.0/usbB/B-P/B-P:1.I/tty/ttyACMn/   dev, device ->
//   ../../../B-P:1.I sys/class/tty/ttyACMn -> ../../devices/.../tty/ttyACMn
class SysfsTree {
  public:
    struct UsbDevice {
        int bus = 1;
        std::string port = "7";  // the port path after "B-": "7" or "2.3"
        int devnum = 5;
        std::string idVendor = "2341";  // written as given, plus the newline
        std::string idProduct = "804d";
        std::string product = "LOSKAR MERVIX";
        std::string serial = "MX0001";
    };

    SysfsTree();
    // Adds to the tree at root (a simulator's), and leaves it in place.
    explicit SysfsTree(std::string root);
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    // The directory to use as MERVIX_SYSROOT.
    const std::string& Root() const { return root_; }

    // Path of the device's directory relative to Root().
    static std::string UsbDevicePath(const UsbDevice& device);

    // The USB device directory with its attributes.
    void AddUsbDevice(const UsbDevice& device);
    // An interface of the device with tty ttyName and its class link.
    void AddUsbTty(const UsbDevice& device, const std::string& ttyName, int interfaceNumber = 0);
    // Both of the above: a device with one serial interface.
    void AddUsbSerialDevice(const UsbDevice& device, const std::string& ttyName);
    // Removes the device directory and the class links of its ttys.
    void RemoveUsbDevice(const UsbDevice& device);

    // A tty of an on-board UART (serial8250), with a "type" attribute when
    // given (0: legacy port with no UART behind it).
    void AddPlatformTty(const std::string& ttyName, std::optional<int> type);
    // A tty without a device behind it (a virtual console).
    void AddVirtualTty(const std::string& ttyName);
    // A class link whose target does not exist.
    void AddDanglingTty(const std::string& ttyName);

    // Puts a file where sys/class/tty was, so that listing it fails (with
    // ENOTDIR) whatever the privileges of the reader.
    void MakeClassDirectoryUnreadable();

    // Writes content exactly as given (no newline added), creating directories.
    void WriteFile(const std::string& relativePath, const std::string& content);
    void RemoveFile(const std::string& relativePath);
    void MakeSymlink(const std::string& relativePath, const std::string& target);

  private:
    std::string root_;
    bool owned_ = true;
};
