#include "discovery/SysfsDeviceRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/SystemRoot.h"
#include "common/TextConvert.h"
#include "discovery/InotifyChangeWatch.h"
#include "discovery/SysfsAccess.h"

namespace {

// What a USB device's directory tells, read once when its tty is first seen.
struct UsbAttributes {
    std::optional<UsbIds> ids;
    std::optional<std::string> description;
    std::optional<std::string> serial;
    std::optional<std::string> busnum;
    std::optional<std::string> devnum;
};

struct TtyPort {
    std::string name;       // "ttyACM0"
    std::string ttyDir;     // where the class link leads
    std::string usbDevice;  // the USB device directory; empty for other ttys
    UsbAttributes usb;      // empty for other ttys
};

std::int32_t HexAttribute(const std::string& path) {
    const std::optional<std::string> text = ReadAttribute(path);
    return text ? IntFromText("0x" + *text, 0) : 0;
}

UsbAttributes ReadUsbAttributes(const std::string& usbDevice) {
    UsbAttributes usb;
    const std::int32_t vendor = HexAttribute(usbDevice + "/idVendor");
    const std::int32_t product = HexAttribute(usbDevice + "/idProduct");
    if (vendor != 0 && product != 0) usb.ids = UsbIds{vendor, product};
    usb.description = ReadAttribute(usbDevice + "/product");
    usb.serial = ReadAttribute(usbDevice + "/serial");
    usb.busnum = ReadAttribute(usbDevice + "/busnum");
    usb.devnum = ReadAttribute(usbDevice + "/devnum");
    return usb;
}

// "busnum-devnum": both change when the device enumerates again.
std::string UsbIdentityOf(const TtyPort& port) {
    if (!port.usb.busnum || !port.usb.devnum) return {};
    return *port.usb.busnum + "-" + *port.usb.devnum;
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

using TtyPorts = std::vector<std::shared_ptr<const TtyPort>>;
using PortsByName = std::map<std::string, std::shared_ptr<const TtyPort>>;

}  // namespace

// The USB serial ports of the previous reading, by tty name. The kernel
// never changes a USB device's attributes while it stays enumerated, so a
// port whose class link leads where it did and whose device keeps its device
// number is not read again: with a hundred devices on a bench, a reading is
// a listing and a few reads per port instead of a dozen. Ports outside USB,
// and those whose device number cannot be read, are read afresh every time.
class KnownPorts {
  public:
    PortsByName Copy() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return ports_;
    }
    void Replace(PortsByName ports) {
        const std::lock_guard<std::mutex> guard(mutex_);
        ports_ = std::move(ports);
    }

  private:
    std::mutex mutex_;
    PortsByName ports_;
};

namespace {

class TtyScanner {
  public:
    TtyScanner(const std::string& root, const std::string& sysDir,
               std::shared_ptr<KnownPorts> known)
        : root_(root),
          classDir_(sysDir + "/class/tty"),
          devicesDir_(sysDir + "/devices/"),
          known_(std::move(known)) {}

    // The serial ports among the ttys; nothing when the class directory
    // cannot be read.
    std::optional<TtyPorts> ScanPorts() const {
        const std::optional<std::vector<std::string>> names = ListDirectory(classDir_);
        if (!names) return std::nullopt;
        const PortsByName before = known_->Copy();
        PortsByName after;
        TtyPorts ports;
        for (const std::string& name : *names) {
            std::shared_ptr<const TtyPort> port;
            const auto known = before.find(name);
            if (known != before.end() && StillCurrent(*known->second)) {
                port = known->second;
            } else if (std::optional<TtyPort> inspected = InspectPort(name)) {
                port = std::make_shared<const TtyPort>(std::move(*inspected));
            }
            if (!port) continue;
            if (port->usb.devnum) after.emplace(name, port);
            ports.push_back(std::move(port));
        }
        known_->Replace(std::move(after));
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
        TtyPort port{name, *ttyDir, UsbDeviceOf(*device), {}};
        if (!port.usbDevice.empty()) port.usb = ReadUsbAttributes(port.usbDevice);
        return port;
    }

    // The same enumeration of the same device: the class link leads to the
    // same tty directory and the device number is unchanged.
    bool StillCurrent(const TtyPort& known) const {
        return ResolveLink(root_, classDir_ + "/" + known.name) == known.ttyDir &&
               ReadAttribute(known.usbDevice + "/devnum") == known.usb.devnum;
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
    std::shared_ptr<KnownPorts> known_;
};

class SysfsUsbWalk : public UsbDeviceWalk {
  public:
    // Only the ports with a USB device are walked.
    explicit SysfsUsbWalk(std::shared_ptr<const TtyPorts> ports) : ports_(std::move(ports)) {}

    bool Next() override {
        while (next_ < ports_->size()) {
            const TtyPort& port = *(*ports_)[next_++];
            if (port.usbDevice.empty()) continue;
            current_ = &port;
            return true;
        }
        return false;
    }

    std::optional<UsbIds> ReadIds() override { return current_->usb.ids; }

    std::optional<std::string> ReadBusReportedDescription() override {
        return current_->usb.description;
    }

    std::optional<DevicePort> ReadPort() override { return DevicePort{"/dev/" + current_->name}; }

    std::optional<UsbLocation> ReadUsbLocation() override {
        std::optional<std::string> portPath = UsbPortPathOf(current_->usbDevice);
        if (!portPath) return std::nullopt;
        return UsbLocation{std::move(*portPath), UsbIdentityOf(*current_),
                           current_->usb.serial.value_or("")};
    }

  private:
    std::shared_ptr<const TtyPorts> ports_;
    std::size_t next_ = 0;
    const TtyPort* current_ = nullptr;
};

// Reads sys/class/tty on first use and serves both the list and the walk
// from that one reading.
class SysfsScan : public RegistryScan {
  public:
    explicit SysfsScan(TtyScanner scanner) : scanner_(std::move(scanner)) {}

    std::vector<SerialPortEntry> ListSerialPorts() override {
        const std::shared_ptr<const TtyPorts>& ports = Ports();
        if (!ports) throw std::runtime_error("cannot read the tty class directory");
        std::vector<SerialPortEntry> entries;
        for (const std::shared_ptr<const TtyPort>& port : *ports) {
            entries.push_back({"/dev/" + port->name, UsbIdentityOf(*port)});
        }
        return entries;
    }

    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        const std::shared_ptr<const TtyPorts>& ports = Ports();
        if (!ports) return nullptr;
        return std::make_unique<SysfsUsbWalk>(ports);
    }

  private:
    // Nothing when the class directory cannot be read.
    const std::shared_ptr<const TtyPorts>& Ports() {
        if (!scanned_) {
            if (std::optional<TtyPorts> ports = scanner_.ScanPorts())
                ports_ = std::make_shared<const TtyPorts>(std::move(*ports));
            scanned_ = true;
        }
        return ports_;
    }

    TtyScanner scanner_;
    bool scanned_ = false;
    std::shared_ptr<const TtyPorts> ports_;
};

}  // namespace

SysfsDeviceRegistry::SysfsDeviceRegistry(std::string root)
    : root_(std::move(root)), known_(std::make_shared<KnownPorts>()) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
    sysDir_ = root_ + "/sys";
}

std::unique_ptr<RegistryScan> SysfsDeviceRegistry::BeginScan() {
    return std::make_unique<SysfsScan>(TtyScanner(root_, sysDir_, known_));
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
