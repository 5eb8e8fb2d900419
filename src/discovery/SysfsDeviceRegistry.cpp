#include "discovery/SysfsDeviceRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/SystemRoot.h"
#include "common/TextConvert.h"
#include "discovery/DeviceTextParse.h"
#include "discovery/InotifyChangeWatch.h"
#include "discovery/SysfsAccess.h"

namespace {

struct TtyPort {
    std::string name;       // "ttyACM0"
    std::string usbDevice;  // the USB device directory; empty for other ttys
    // The USB device's "busnum-devnum", read on first use: the port list and
    // the walk of one scan both need it.
    std::optional<std::string> usbIdentity;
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
        return TtyPort{name, UsbDeviceOf(*device), std::nullopt};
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

const std::string& UsbIdentityOf(TtyPort& port) {
    if (!port.usbIdentity) port.usbIdentity = UsbIdentityOf(port.usbDevice);
    return *port.usbIdentity;
}

using TtyPorts = std::vector<TtyPort>;

class SysfsUsbWalk : public UsbDeviceWalk {
  public:
    // ports is shared with the scan that made the walk; only the ports with
    // a USB device are walked.
    explicit SysfsUsbWalk(std::shared_ptr<TtyPorts> ports) : ports_(std::move(ports)) {}

    bool Next() override {
        while (next_ < ports_->size()) {
            TtyPort& port = (*ports_)[next_++];
            if (port.usbDevice.empty()) continue;
            current_ = &port;
            return true;
        }
        return false;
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
        return UsbLocation{std::move(*portPath), UsbIdentityOf(*current_),
                           ReadAttribute(current_->usbDevice + "/serial").value_or("")};
    }

  private:
    std::shared_ptr<TtyPorts> ports_;
    std::size_t next_ = 0;
    TtyPort* current_ = nullptr;
};

// Reads sys/class/tty on first use and serves both the list and the walk
// from that one reading.
class SysfsScan : public RegistryScan {
  public:
    explicit SysfsScan(TtyScanner scanner) : scanner_(std::move(scanner)) {}

    std::vector<SerialPortEntry> ListSerialPorts() override {
        const std::shared_ptr<TtyPorts>& ports = Ports();
        if (!ports) throw std::runtime_error("cannot read the tty class directory");
        std::vector<SerialPortEntry> entries;
        for (TtyPort& port : *ports) {
            entries.push_back({"/dev/" + port.name,
                               port.usbDevice.empty() ? std::string() : UsbIdentityOf(port)});
        }
        return entries;
    }

    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        const std::shared_ptr<TtyPorts>& ports = Ports();
        if (!ports) return nullptr;
        return std::make_unique<SysfsUsbWalk>(ports);
    }

  private:
    // Nothing when the class directory cannot be read.
    const std::shared_ptr<TtyPorts>& Ports() {
        if (!scanned_) {
            if (std::optional<TtyPorts> ports = scanner_.ScanPorts())
                ports_ = std::make_shared<TtyPorts>(std::move(*ports));
            scanned_ = true;
        }
        return ports_;
    }

    TtyScanner scanner_;
    bool scanned_ = false;
    std::shared_ptr<TtyPorts> ports_;
};

}  // namespace

SysfsDeviceRegistry::SysfsDeviceRegistry(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    sysDir_ = root_ + "/sys";
}

std::unique_ptr<RegistryScan> SysfsDeviceRegistry::BeginScan() {
    return std::make_unique<SysfsScan>(TtyScanner(root_, sysDir_));
}

std::unique_ptr<DeviceChangeWatch> SysfsDeviceRegistry::WatchChanges(PortChanges which) {
    // sysfs itself tells nothing of the kernel's changes, but the kernel
    // makes a port's node in dev once its sysfs entries are complete; a
    // generated tree (tests, the simulator) tells through its class links.
    // sys/class catches a tty class directory replaced as a whole.
    return WatchDirectories({root_ + "/dev", sysDir_ + "/class/tty", sysDir_ + "/class"},
                            which == PortChanges::ArrivalsAndDepartures);
}

std::unique_ptr<DeviceRegistry> CreateSystemRegistry() {
    const std::string root = SystemRoot();
    return std::make_unique<SysfsDeviceRegistry>(root.empty() ? "/" : root);
}
