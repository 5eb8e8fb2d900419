#include "discovery/SysfsDeviceRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "common/SystemRoot.h"
#include "common/TextConvert.h"
#include "discovery/DeviceTextParse.h"
#include "discovery/SysfsAccess.h"

namespace {

struct TtyPort {
    std::string name;       // "ttyACM0"
    std::string usbDevice;  // the USB device directory; empty for other ttys
};

std::int32_t HexAttribute(const std::string& path) {
    const std::optional<std::string> text = ReadAttribute(path);
    return text ? IntFromText("0x" + *text, 0) : 0;
}

// A positive tag for the port: the tty name's trailing number + 1, else 1.
std::int32_t PortNumberOf(const std::string& ttyName) {
    const std::optional<std::int32_t> number = TrailingDecimalNumber(ttyName);
    return number && *number < INT32_MAX ? *number + 1 : 1;
}

// "busnum-devnum": both change when the device enumerates again.
std::string UsbIdentityOf(const std::string& usbDevice) {
    const std::optional<std::string> bus = ReadAttribute(usbDevice + "/busnum");
    const std::optional<std::string> dev = ReadAttribute(usbDevice + "/devnum");
    if (!bus || !dev) return {};
    return *bus + "-" + *dev;
}

// The USB device directory's name when it has the form the kernel gives a
// device on a hub port ("1-7", "3-1.4.2"); nothing for anything else, so that
// a stray directory name never stands for a USB port.
std::optional<std::string> UsbPortPathOf(const std::string& usbDevice) {
    const std::string name = usbDevice.substr(usbDevice.rfind('/') + 1);
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) return std::nullopt;
    bool afterSeparator = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool separator = i == dash || (i > dash && c == '.');
        if (separator) {
            if (afterSeparator) return std::nullopt;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
        afterSeparator = separator;
    }
    if (afterSeparator) return std::nullopt;
    return name;
}

class TtyScanner {
  public:
    TtyScanner(const std::string& root, const std::string& sysDir)
        : root_(root), classDir_(sysDir + "/class/tty"), devicesDir_(sysDir + "/devices/") {}

    // The serial ports among the ttys; nothing when the class directory
    // cannot be read.
    std::optional<std::vector<TtyPort>> ScanPorts() const {
        const std::optional<std::vector<std::string>> names = ListDirectory(classDir_);
        if (!names) return std::nullopt;
        std::vector<TtyPort> ports;
        for (const std::string& name : *names) {
            std::optional<TtyPort> port = InspectPort(name);
            if (port) ports.push_back(std::move(*port));
        }
        return ports;
    }

  private:
    // The tty as a serial port, or nothing when it is none: no device behind
    // it, a link pointing nowhere, or a legacy port without a UART (type 0).
    std::optional<TtyPort> InspectPort(const std::string& name) const {
        const std::optional<std::string> ttyDir = ResolveLink(root_, classDir_ + "/" + name);
        if (!ttyDir) return std::nullopt;
        const std::optional<std::string> device = ResolveLink(root_, *ttyDir + "/device");
        if (!device || !PathExists(*device)) return std::nullopt;
        const std::optional<std::string> type = ReadAttribute(*ttyDir + "/type");
        if (type && IntFromText(*type, -1) == 0) return std::nullopt;
        return TtyPort{name, UsbDeviceOf(*device)};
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
    std::string classDir_;
    std::string devicesDir_;
};

class SysfsUsbWalk : public UsbDeviceWalk {
  public:
    explicit SysfsUsbWalk(std::vector<TtyPort> usbPorts) : usbPorts_(std::move(usbPorts)) {}

    bool Next() override {
        if (next_ >= usbPorts_.size()) return false;
        current_ = &usbPorts_[next_++];
        return true;
    }

    std::optional<UsbIds> ReadIds() override {
        const std::int32_t vendor = HexAttribute(current_->usbDevice + "/idVendor");
        const std::int32_t product = HexAttribute(current_->usbDevice + "/idProduct");
        if (vendor == 0 || product == 0) return std::nullopt;
        return UsbIds{vendor, product};
    }

    std::optional<std::string> ReadBusReportedDescription() override {
        return ReadAttribute(current_->usbDevice + "/product");
    }

    std::optional<DevicePort> ReadPort() override {
        return DevicePort{PortNumberOf(current_->name), "/dev/" + current_->name};
    }

    std::optional<UsbLocation> ReadUsbLocation() override {
        std::optional<std::string> portPath = UsbPortPathOf(current_->usbDevice);
        if (!portPath) return std::nullopt;
        return UsbLocation{std::move(*portPath), UsbIdentityOf(current_->usbDevice)};
    }

  private:
    std::vector<TtyPort> usbPorts_;
    std::size_t next_ = 0;
    const TtyPort* current_ = nullptr;
};

// Reads sys/class/tty on first use and serves both the list and the walk
// from that one reading.
class SysfsScan : public RegistryScan {
  public:
    explicit SysfsScan(TtyScanner scanner) : scanner_(std::move(scanner)) {}

    std::vector<SerialPortEntry> ListSerialPorts() override {
        const std::optional<std::vector<TtyPort>>& ports = Ports();
        if (!ports) throw std::runtime_error("cannot read the tty class directory");
        std::vector<SerialPortEntry> entries;
        for (const TtyPort& port : *ports) {
            entries.push_back({"/dev/" + port.name, port.usbDevice.empty()
                                                        ? std::string()
                                                        : UsbIdentityOf(port.usbDevice)});
        }
        return entries;
    }

    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        const std::optional<std::vector<TtyPort>>& ports = Ports();
        if (!ports) return nullptr;
        std::vector<TtyPort> usbPorts;
        for (const TtyPort& port : *ports) {
            if (!port.usbDevice.empty()) usbPorts.push_back(port);
        }
        return std::make_unique<SysfsUsbWalk>(std::move(usbPorts));
    }

  private:
    const std::optional<std::vector<TtyPort>>& Ports() {
        if (!scanned_) {
            ports_ = scanner_.ScanPorts();
            scanned_ = true;
        }
        return ports_;
    }

    TtyScanner scanner_;
    bool scanned_ = false;
    std::optional<std::vector<TtyPort>> ports_;
};

}  // namespace

SysfsDeviceRegistry::SysfsDeviceRegistry(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    sysDir_ = root_ + "/sys";
}

std::unique_ptr<RegistryScan> SysfsDeviceRegistry::BeginScan() {
    return std::make_unique<SysfsScan>(TtyScanner(root_, sysDir_));
}

std::unique_ptr<DeviceRegistry> CreateSystemRegistry() {
    const std::string root = SystemRoot();
    return std::make_unique<SysfsDeviceRegistry>(root.empty() ? "/" : root);
}
