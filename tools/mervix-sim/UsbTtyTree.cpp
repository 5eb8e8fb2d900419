#include "UsbTtyTree.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The USB bus's directory below sys/: where the devices live and what the class links name.
constexpr char BusUnderSys[] = "devices/pci0000:00/0000:00:14.0/usb1";

fs::path BusDir(const std::string& root) {
    return fs::path(root) / "sys" / BusUnderSys;
}

bool WriteAttribute(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    return static_cast<bool>(out);
}

constexpr char StagingDir[] = ".staging";

// Replaces whatever is at link by a symlink to target in one rename. The link is made in a
// staging directory of the same root, so that a reader listing the link's directory never
// sees a half-made entry.
bool AtomicSymlink(const std::string& target, const fs::path& link, const fs::path& staging) {
    const fs::path temporary = staging / link.filename();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (symlink(target.c_str(), temporary.c_str()) != 0) return false;
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

bool UsbTtyTree::Prepare() const {
    for (const fs::path& dir : {BusDir(root_), fs::path(root_) / "sys/class/tty",
                                fs::path(root_) / "dev", fs::path(root_) / StagingDir}) {
        std::error_code error;
        fs::create_directories(dir, error);
        if (error) return false;
    }
    return true;
}

std::string UsbTtyTree::UsbDeviceDir(const UsbTtyPort& port) const {
    return "1-" + std::to_string(port.usbPort);
}

std::string UsbTtyTree::TtyDirRelative(const UsbTtyPort& port) const {
    const std::string device = UsbDeviceDir(port);
    std::string dir = device + "/" + device + ":1.0/";
    if (port.adapterLayout) dir += port.ttyName + "/";
    return dir + "tty/" + port.ttyName;
}

bool UsbTtyTree::Add(const UsbTtyPort& port, const std::string& devTarget) const {
    const fs::path bus = BusDir(root_);
    const fs::path device = bus / UsbDeviceDir(port);
    const fs::path interface = device / (UsbDeviceDir(port) + ":1.0");
    const fs::path tty = bus / TtyDirRelative(port);
    // Leftovers of an earlier run (a killed simulator) must not block the new entries.
    Remove(port);
    std::error_code error;
    fs::create_directories(tty, error);
    if (error) return false;

    bool ok = WriteAttribute(device / "idVendor", port.vendorId) &&
              WriteAttribute(device / "idProduct", port.productId) &&
              WriteAttribute(device / "product", port.product) &&
              WriteAttribute(device / "manufacturer", port.manufacturer) &&
              WriteAttribute(device / "serial", port.serial) &&
              WriteAttribute(device / "busnum", "1") &&
              WriteAttribute(device / "devnum", std::to_string(port.devnum)) &&
              WriteAttribute(device / "devpath", std::to_string(port.usbPort)) &&
              WriteAttribute(interface / "bInterfaceNumber", "00") &&
              WriteAttribute(interface / "bInterfaceClass", port.adapterLayout ? "ff" : "02") &&
              WriteAttribute(tty / "dev",
                             std::to_string(port.ttyMajor) + ":" + std::to_string(port.ttyMinor));
    // The tty's device link names its parent: the interface, or the adapter's port device.
    const std::string parent =
        "../../../" + (port.adapterLayout ? port.ttyName : UsbDeviceDir(port) + ":1.0");
    ok = ok && symlink(parent.c_str(), (tty / "device").c_str()) == 0;
    const fs::path staging = fs::path(root_) / StagingDir;
    ok = ok && AtomicSymlink(devTarget, fs::path(root_) / "dev" / port.ttyName, staging);
    const std::string classTarget =
        std::string("../../") + BusUnderSys + "/" + TtyDirRelative(port);
    ok =
        ok && AtomicSymlink(classTarget, fs::path(root_) / "sys/class/tty" / port.ttyName, staging);
    if (!ok) Remove(port);
    return ok;
}

bool UsbTtyTree::RetargetDevLink(const std::string& ttyName, const std::string& devTarget) const {
    return AtomicSymlink(devTarget, fs::path(root_) / "dev" / ttyName,
                         fs::path(root_) / StagingDir);
}

void UsbTtyTree::Remove(const UsbTtyPort& port) const {
    std::error_code ignored;
    fs::remove(fs::path(root_) / "sys/class/tty" / port.ttyName, ignored);
    fs::remove_all(BusDir(root_) / UsbDeviceDir(port), ignored);
    fs::remove(fs::path(root_) / "dev" / port.ttyName, ignored);
}
