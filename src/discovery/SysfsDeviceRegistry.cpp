#include "discovery/SysfsDeviceRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "common/TextConvert.h"
#include "discovery/SysfsAccess.h"

namespace {

struct TtyPort {
    std::string name;       // "ttyACM0"
    std::string usbDevice;  // the USB device directory; empty for other ttys
};

std::int32_t HexAttribute(const std::string& path) {
    const std::optional<std::string> text = ReadAttribute(path);
    return text ? StrToIntDef("0x" + *text, 0) : 0;
}

// A positive tag for the port: the tty name's trailing number + 1, else 1.
std::int32_t PortNumberOf(const std::string& ttyName) {
    std::size_t start = ttyName.size();
    while (start > 0 && ttyName[start - 1] >= '0' && ttyName[start - 1] <= '9') --start;
    const std::int32_t number = StrToIntDef(std::string_view(ttyName).substr(start), -1);
    return number >= 0 && number < INT32_MAX ? number + 1 : 1;
}

class TtyScanner {
  public:
    TtyScanner(std::string root, std::string sysDir)
        : root_(std::move(root)), sysDir_(std::move(sysDir)), devicesDir_(sysDir_ + "/devices/") {}

    std::string ClassDir() const { return sysDir_ + "/class/tty"; }

    // The tty as a serial port, or nothing when it is none: no device behind
    // it, a link pointing nowhere, or a legacy port without a UART (type 0).
    std::optional<TtyPort> InspectPort(const std::string& name) const {
        const std::optional<std::string> ttyDir = ResolveLink(root_, ClassDir() + "/" + name);
        if (!ttyDir) return std::nullopt;
        const std::optional<std::string> device = DeviceOf(*ttyDir);
        if (!device) return std::nullopt;
        const std::optional<std::string> type = ReadAttribute(*ttyDir + "/type");
        if (type && StrToIntDef(*type, -1) == 0) return std::nullopt;
        return TtyPort{name, UsbDeviceOf(*device)};
    }

    // The USB device behind the tty; empty when there is none. Skips the
    // legacy-port check of InspectPort: such ports are never on USB.
    std::string InspectUsbDevice(const std::string& name) const {
        const std::optional<std::string> ttyDir = ResolveLink(root_, ClassDir() + "/" + name);
        const std::optional<std::string> device = ttyDir ? DeviceOf(*ttyDir) : std::nullopt;
        return device ? UsbDeviceOf(*device) : std::string();
    }

  private:
    std::optional<std::string> DeviceOf(const std::string& ttyDir) const {
        std::optional<std::string> device = ResolveLink(root_, ttyDir + "/device");
        if (!device || !PathExists(*device)) return std::nullopt;
        return device;
    }

    // The first directory from device upwards holding idVendor and idProduct,
    // not leaving sys/devices.
    std::string UsbDeviceOf(std::string dir) const {
        while (dir.size() > devicesDir_.size() &&
               dir.compare(0, devicesDir_.size(), devicesDir_) == 0) {
            if (PathExists(dir + "/idVendor") && PathExists(dir + "/idProduct")) return dir;
            dir.erase(dir.rfind('/'));
        }
        return {};
    }

    std::string root_;
    std::string sysDir_;
    std::string devicesDir_;
};

class SysfsUsbWalk : public UsbDeviceWalk {
  public:
    SysfsUsbWalk(TtyScanner tree, std::vector<std::string> ttyNames)
        : tree_(std::move(tree)), ttyNames_(std::move(ttyNames)) {}

    bool Next() override {
        while (next_ < ttyNames_.size()) {
            const std::string& name = ttyNames_[next_++];
            std::string usbDevice = tree_.InspectUsbDevice(name);
            if (!usbDevice.empty()) {
                current_ = TtyPort{name, std::move(usbDevice)};
                return true;
            }
        }
        return false;
    }

    std::optional<UsbIds> ReadIds() override {
        const std::int32_t vendor = HexAttribute(current_.usbDevice + "/idVendor");
        const std::int32_t product = HexAttribute(current_.usbDevice + "/idProduct");
        if (vendor == 0 || product == 0) return std::nullopt;
        return UsbIds{vendor, product};
    }

    std::optional<std::string> ReadBusReportedDescription() override {
        return ReadAttribute(current_.usbDevice + "/product");
    }

    std::optional<DevicePort> ReadPort() override {
        return DevicePort{PortNumberOf(current_.name), "/dev/" + current_.name};
    }

  private:
    TtyScanner tree_;
    std::vector<std::string> ttyNames_;
    std::size_t next_ = 0;
    TtyPort current_;
};

// "busnum-devnum": both change when the device enumerates again.
std::string UsbIdentityOf(const std::string& usbDevice) {
    const std::optional<std::string> bus = ReadAttribute(usbDevice + "/busnum");
    const std::optional<std::string> dev = ReadAttribute(usbDevice + "/devnum");
    if (!bus || !dev) return {};
    return *bus + "-" + *dev;
}

}  // namespace

SysfsDeviceRegistry::SysfsDeviceRegistry(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    sysDir_ = root_ + "/sys";
}

std::vector<SerialPortEntry> SysfsDeviceRegistry::ListSerialPorts() {
    const TtyScanner tree(root_, sysDir_);
    const std::optional<std::vector<std::string>> names = ListDirectory(tree.ClassDir());
    if (!names) throw std::runtime_error("cannot list " + tree.ClassDir());
    std::vector<SerialPortEntry> ports;
    for (const std::string& name : *names) {
        const std::optional<TtyPort> port = tree.InspectPort(name);
        if (!port) continue;
        ports.push_back({"/dev/" + name,
                         port->usbDevice.empty() ? std::string() : UsbIdentityOf(port->usbDevice)});
    }
    return ports;
}

std::unique_ptr<UsbDeviceWalk> SysfsDeviceRegistry::OpenUsbWalk() {
    TtyScanner tree(root_, sysDir_);
    std::optional<std::vector<std::string>> names = ListDirectory(tree.ClassDir());
    if (!names) return nullptr;
    return std::make_unique<SysfsUsbWalk>(std::move(tree), std::move(*names));
}

std::unique_ptr<DeviceRegistry> CreateSystemRegistry() {
    const char* sysroot = std::getenv("MERVIX_SYSROOT");
    return std::make_unique<SysfsDeviceRegistry>(sysroot != nullptr && *sysroot != '\0' ? sysroot
                                                                                        : "/");
}
