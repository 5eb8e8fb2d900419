/*
 * Writes small attribute files and relative symlinks under a root directory, so that code reading
 * sysfs can be pointed at made-up hardware. The Add methods compose a path below sys/devices,
 * write the attributes there and link to it from sys/class/tty; all of them go through WriteFile
 * and MakeSymlink, which create missing parent directories and throw on failure. Removal works the
 * other way round, finding a device's class links by the text of their targets.
 */
#include "SysfsTree.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsbHostController = "sys/devices/pci0000:00/0000:00:14.0";

std::string TtyMajorMinor(const std::string& ttyName) {
    // Walks back over the trailing digits, which become the minor number: "ttyACM12" gives
    // "166:12", and a name without digits at its end gives "166:0".
    std::size_t start = ttyName.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(ttyName[start - 1]))) --start;
    std::string majorMinor = "166:";
    majorMinor +=
        start == ttyName.size() ? std::string_view("0") : std::string_view(ttyName).substr(start);
    majorMinor += '\n';
    return majorMinor;
}

}  // namespace

SysfsTree::SysfsTree() {
    std::string pattern = (fs::temp_directory_path() / "mervix-sysfs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ + "/sys/class/tty");
    fs::create_directories(root_ + "/sys/devices");
    fs::create_directories(root_ + "/dev");
}

// Creates nothing yet: directories appear as files and links are added. With owned_ false the
// destructor leaves the whole tree alone.
SysfsTree::SysfsTree(std::string root) : root_(std::move(root)), owned_(false) {}

SysfsTree::~SysfsTree() {
    if (!owned_) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string SysfsTree::UsbDevicePath(const UsbDevice& device) {
    const std::string bus = std::to_string(device.bus);
    // Bus 1 with port "2.3" ends in "/usb1/1-2.3".
    return std::string(kUsbHostController) + "/usb" + bus + "/" + bus + "-" + device.port;
}

void SysfsTree::AddUsbDevice(const UsbDevice& device) {
    const std::string dir = UsbDevicePath(device);
    WriteFile(dir + "/idVendor", device.idVendor + "\n");
    WriteFile(dir + "/idProduct", device.idProduct + "\n");
    WriteFile(dir + "/product", device.product + "\n");
    WriteFile(dir + "/serial", device.serial + "\n");
    WriteFile(dir + "/busnum", std::to_string(device.bus) + "\n");
    WriteFile(dir + "/devnum", std::to_string(device.devnum) + "\n");
    WriteFile(dir + "/devpath", device.port + "\n");
}

void SysfsTree::AddUsbTty(const UsbDevice& device, const std::string& ttyName,
                          int interfaceNumber) {
    // Bus 1, port "7" and interface 0 give "1-7:1.0".
    const std::string interfaceName =
        std::to_string(device.bus) + "-" + device.port + ":1." + std::to_string(interfaceNumber);
    const std::string ttyDir = UsbDevicePath(device) + "/" + interfaceName + "/tty/" + ttyName;
    WriteFile(ttyDir + "/dev", TtyMajorMinor(ttyName));
    // The target is resolved from inside ttyDir: three steps up lead past the tty name, "tty" and
    // the interface to the device directory, and the name then leads back down to the interface.
    MakeSymlink(ttyDir + "/device", "../../../" + interfaceName);
    // sys/class/tty/X -> ../../devices/..., as the kernel makes it.
    MakeSymlink("sys/class/tty/" + ttyName, "../../" + ttyDir.substr(4));
}

void SysfsTree::AddUsbSerialDevice(const UsbDevice& device, const std::string& ttyName) {
    AddUsbDevice(device);
    AddUsbTty(device, ttyName);
}

void SysfsTree::RemoveUsbDevice(const UsbDevice& device) {
    const std::string devicePath = UsbDevicePath(device);
    // Class links read "../../devices/...": the device path without "sys/".
    std::string linkInfix = devicePath.substr(3);
    // The closing slash ends the port number: without it, removing "1-2" would also drop the links
    // of "1-2.3".
    linkInfix += '/';
    for (const fs::directory_entry& link : fs::directory_iterator(root_ + "/sys/class/tty")) {
        // Reads the link's own text without following it, so dangling links are compared like the
        // others.
        const std::string target = fs::read_symlink(link.path()).string();
        if (target.find(linkInfix) != std::string::npos) {
            fs::remove(link.path());
        }
    }
    fs::remove_all(fs::path(root_) / devicePath);
}

void SysfsTree::AddPlatformTty(const std::string& ttyName, std::optional<int> type) {
    const std::string ttyDir = "sys/devices/platform/serial8250/tty/" + ttyName;
    WriteFile(ttyDir + "/dev", "4:64\n");
    // Without a type there is no file at all, which a reader sees differently from a type of 0.
    if (type) WriteFile(ttyDir + "/type", std::to_string(*type) + "\n");
    MakeSymlink(ttyDir + "/device", "../../../serial8250");
    MakeSymlink("sys/class/tty/" + ttyName, "../../devices/platform/serial8250/tty/" + ttyName);
}

void SysfsTree::AddVirtualTty(const std::string& ttyName) {
    const std::string ttyDir = "sys/devices/virtual/tty/" + ttyName;
    WriteFile(ttyDir + "/dev", "4:0\n");
    MakeSymlink("sys/class/tty/" + ttyName, "../../devices/virtual/tty/" + ttyName);
}

void SysfsTree::AddDanglingTty(const std::string& ttyName) {
    MakeSymlink("sys/class/tty/" + ttyName, "../../devices/gone/tty/" + ttyName);
}

void SysfsTree::MakeClassDirectoryUnreadable() {
    // The directory has to go first, as a file cannot be opened for writing over it; the class
    // links in it are lost.
    fs::remove_all(fs::path(root_) / "sys/class/tty");
    WriteFile("sys/class/tty", "");
}

void SysfsTree::WriteFile(const std::string& relativePath, const std::string& content) {
    const fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open also leaves the stream in a failed state, so it is caught here too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void SysfsTree::RemoveFile(const std::string& relativePath) {
    fs::remove(fs::path(root_) / relativePath);
}

void SysfsTree::MakeSymlink(const std::string& relativePath, const std::string& target) {
    const fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    // The target is stored as given and need not exist. An existing entry at path makes this
    // throw, so the same tty cannot be added twice without a removal between.
    fs::create_symlink(target, path);
}
