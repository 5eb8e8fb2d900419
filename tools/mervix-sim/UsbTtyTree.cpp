#include "UsbTtyTree.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The USB bus's directory below sys/: where the devices live and what the class links name.
constexpr char BusUnderSys[] = "devices/pci0000:00/0000:00:14.0/usb1";
constexpr char HubPath[] = "1-1";
constexpr char StagingDir[] = ".staging";
constexpr char HiddenClassDir[] = "sys/class/.tty-unreadable";

fs::path BusDir(const std::string& root) {
    return fs::path(root) / "sys" / BusUnderSys;
}

// "1-1.3" lives in the directory of its hub "1-1": "1-1/1-1.3"; "1-10" sits on the bus.
std::string DeviceDirRelative(const std::string& usbPath) {
    const auto dot = usbPath.rfind('.');
    if (dot == std::string::npos) return usbPath;
    return DeviceDirRelative(usbPath.substr(0, dot)) + "/" + usbPath;
}

// The kernel's devpath: the port chain after "<bus>-".
std::string DevpathOf(const std::string& usbPath) {
    const auto dash = usbPath.find('-');
    return dash == std::string::npos ? usbPath : usbPath.substr(dash + 1);
}

// One call each to make, fill and close the file: the simulator writes a dozen of these for
// every restart of every device.
bool WriteAttribute(const fs::path& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string line = text + '\n';
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return close(fd) == 0 && written;
}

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

std::string TtyDirRelative(const UsbTtyPort& port) {
    std::string dir = DeviceDirRelative(port.usbPath) + "/" + port.usbPath + ":1.0/";
    if (port.adapterLayout) dir += port.ttyName + "/";
    return dir + "tty/" + port.ttyName;
}

// The directories of one port from the USB device's down to the tty's, in the order they are
// made.
std::vector<fs::path> PortDirectories(const fs::path& bus, const UsbTtyPort& port) {
    const fs::path device = bus / DeviceDirRelative(port.usbPath);
    const fs::path interface = device / (port.usbPath + ":1.0");
    std::vector<fs::path> dirs{device, interface};
    if (port.adapterLayout) dirs.push_back(interface / port.ttyName);
    dirs.push_back(dirs.back() / "tty");
    dirs.push_back(dirs.back() / port.ttyName);
    return dirs;
}

}  // namespace

bool UsbTtyTree::Prepare() const {
    for (const fs::path& dir : {BusDir(root_), fs::path(root_) / "sys/class/tty",
                                fs::path(root_) / "dev", fs::path(root_) / StagingDir}) {
        std::error_code error;
        fs::create_directories(dir, error);
        if (error) return false;
    }
    const fs::path hub = BusDir(root_) / HubPath;
    std::error_code error;
    fs::create_directories(hub, error);
    return !error && WriteAttribute(hub / "idVendor", "05e3") &&
           WriteAttribute(hub / "idProduct", "0608") &&
           WriteAttribute(hub / "product", "USB2.0 Hub") &&
           WriteAttribute(hub / "bDeviceClass", "09") && WriteAttribute(hub / "busnum", "1") &&
           WriteAttribute(hub / "devnum", std::to_string(HubDevnum)) &&
           WriteAttribute(hub / "devpath", DevpathOf(HubPath));
}

void UsbTtyTree::Dismantle() const {
    std::error_code ignored;
    for (const char* dir : {"sys", "dev", StagingDir})
        fs::remove_all(fs::path(root_) / dir, ignored);
}

std::string UsbTtyTree::ClassDir() const {
    return root_ + "/" + (fault_ == ClassDirFault::None ? "sys/class/tty" : HiddenClassDir);
}

bool UsbTtyTree::Add(const UsbTtyPort& port, const std::string& devTarget) {
    const std::vector<fs::path> dirs = PortDirectories(BusDir(root_), port);
    const fs::path& device = dirs.front();
    const fs::path& interface = dirs[1];
    const fs::path& tty = dirs.back();
    // Leftovers of an earlier run (a killed simulator) must not block the new entries.
    if (mkdir(device.c_str(), 0755) != 0) {
        Remove(port);
        std::error_code error;
        fs::create_directories(device, error);
        if (error) return false;
    }
    bool ok = true;
    for (auto dir = dirs.begin() + 1; ok && dir != dirs.end(); ++dir)
        ok = mkdir(dir->c_str(), 0755) == 0;
    ok = ok && WriteAttribute(device / "idVendor", port.vendorId) &&
         WriteAttribute(device / "idProduct", port.productId) &&
         WriteAttribute(device / "product", port.product) &&
         WriteAttribute(device / "manufacturer", port.manufacturer) &&
         WriteAttribute(device / "serial", port.serial) && WriteAttribute(device / "busnum", "1") &&
         WriteAttribute(device / "devnum", std::to_string(port.devnum)) &&
         WriteAttribute(device / "devpath", DevpathOf(port.usbPath)) &&
         WriteAttribute(interface / "bInterfaceNumber", "00") &&
         WriteAttribute(interface / "bInterfaceClass", port.adapterLayout ? "ff" : "02") &&
         WriteAttribute(tty / "dev",
                        std::to_string(port.ttyMajor) + ":" + std::to_string(port.ttyMinor));
    // The tty's device link names its parent: the interface, or the adapter's port device.
    const std::string parent =
        "../../../" + (port.adapterLayout ? port.ttyName : port.usbPath + ":1.0");
    ok = ok && symlink(parent.c_str(), (tty / "device").c_str()) == 0;
    const fs::path staging = fs::path(root_) / StagingDir;
    ok = ok && AtomicSymlink(devTarget, fs::path(root_) / "dev" / port.ttyName, staging);
    const std::string classTarget =
        std::string("../../") + BusUnderSys + "/" + TtyDirRelative(port);
    ok = ok && AtomicSymlink(classTarget, fs::path(ClassDir()) / port.ttyName, staging);
    if (!ok) Remove(port);
    return ok;
}

bool UsbTtyTree::RetargetDevLink(const std::string& ttyName, const std::string& devTarget) const {
    return AtomicSymlink(devTarget, fs::path(root_) / "dev" / ttyName,
                         fs::path(root_) / StagingDir);
}

void UsbTtyTree::Remove(const UsbTtyPort& port) {
    unlink((fs::path(ClassDir()) / port.ttyName).c_str());
    // One rename takes the device's whole directory out of sight at once: removing it entry
    // by entry costs a score of calls, some of them milliseconds each on a journalling file
    // system, for every restart of every device. What is set aside goes with Dismantle.
    const fs::path device = BusDir(root_) / DeviceDirRelative(port.usbPath);
    const fs::path aside = fs::path(root_) / StagingDir / ("gone-" + std::to_string(++setAside_));
    if (rename(device.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        std::error_code ignored;
        fs::remove_all(device, ignored);
    }
    unlink((fs::path(root_) / "dev" / port.ttyName).c_str());
}

bool UsbTtyTree::SetClassDirFault(ClassDirFault fault) {
    if (fault == fault_) return true;
    const fs::path visible = fs::path(root_) / "sys/class/tty";
    const fs::path hidden = fs::path(root_) / HiddenClassDir;
    std::error_code error;
    if (fault_ != ClassDirFault::None) {
        fs::remove(visible, error);
        if (error || rename(hidden.c_str(), visible.c_str()) != 0) return false;
        fault_ = ClassDirFault::None;
    }
    if (fault == ClassDirFault::None) return true;
    if (rename(visible.c_str(), hidden.c_str()) != 0) return false;
    bool blocked = false;
    if (fault == ClassDirFault::NotADirectory) {
        const int fd = open(visible.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0);
        blocked = fd >= 0 && close(fd) == 0;
    } else {
        blocked = symlink("tty", visible.c_str()) == 0;
    }
    if (!blocked) {
        rename(hidden.c_str(), visible.c_str());
        return false;
    }
    fault_ = fault;
    return true;
}
