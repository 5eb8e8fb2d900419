/*
 * Maps the name a user gives to a USB port path and opens a session held to it. SessionForChosen
 * lists the attached devices, UsbPortNamed tests them with Answers, and the resulting path goes to
 * SessionFor. The listing for messages shares the port order of SortByUsbPort.
 */
#include "cli/DeviceChoice.h"

#include <algorithm>

#include "cli/DeviceUpdate.h"
#include "common/OutsideText.h"
#include "discovery/UsbSocket.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // With both ends given, std::equal is false for different lengths, so "COM1" does not match
    // "COM10". The casts matter because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The port's name without its directory: "ttyACM0" for "/dev/ttyACM0".
std::string_view BaseName(std::string_view port) {
    const std::size_t slash = port.rfind('/');
    return slash == std::string_view::npos ? port : port.substr(slash + 1);
}

// The tests run from exact names to looser ones, and one hit is enough.
bool Answers(const FoundDevice& device, std::string_view name) {
    if (name == device.usb.portPath || name == device.port.name) return true;
    // COM names in any case; a tty without its /dev/.
    if (SameIgnoringCase(name, device.port.name) || name == BaseName(device.port.name)) return true;
    // Without the emptiness test an empty name would match a device that has no serial number.
    if (!device.usb.serialNumber.empty() && name == device.usb.serialNumber) return true;
    // The socket's label is derived from the port path, so without a path there is none to
    // compare.
    if (device.usb.portPath.empty()) return false;
    const std::string label = UsbSocketOf(device.usb.portPath).label;
    return label == name || label == "Port " + std::string(name);
}

}  // namespace

std::string UsbPortNamed(const DeviceList& attached, std::string_view name) {
    for (const FoundDevice& device : attached.devices) {
        // The first match in list order wins. A match without a USB path is passed over, since
        // there would be no port to return.
        if (Answers(device, name) && !device.usb.portPath.empty()) return device.usb.portPath;
    }
    return std::string(name);
}

std::unique_ptr<DeviceSession> SessionForChosen(const std::string& name,
                                                const std::optional<FirmwareVersion>& version,
                                                bool downgrade) {
    if (name.empty()) return SessionFor({}, version, downgrade);
    // The same registry serves the lookup here and the session afterwards, hence the shared
    // pointer.
    const std::shared_ptr<DeviceRegistry> system = CreateSystemRegistry();
    const std::string usbPort = UsbPortNamed(DeviceLookup(*system).ListDevices(), name);
    std::unique_ptr<DeviceSession> session = SessionFor(usbPort, version, downgrade, system);
    session->SetChosenAs(name);
    return session;
}

void SortByUsbPort(std::vector<FoundDevice>& devices) {
    std::stable_sort(devices.begin(), devices.end(),
                     [](const FoundDevice& a, const FoundDevice& b) {
                         const UsbSocket first = UsbSocketOf(a.usb.portPath);
                         const UsbSocket second = UsbSocketOf(b.usb.portPath);
                         // The socket's numbers decide first; the path text only breaks ties,
                         // which keeps the order the same from run to run.
                         if (first.numbers != second.numbers) return first.numbers < second.numbers;
                         return a.usb.portPath < b.usb.portPath;
                     });
}

std::string AttachedDevicesLine(const DeviceList& attached) {
    // Sorts a copy, so the caller's list keeps its order.
    std::vector<FoundDevice> devices = attached.devices;
    SortByUsbPort(devices);
    std::string line;
    for (const FoundDevice& device : devices) {
        if (!line.empty()) line += ", ";
        line += PrintableText(device.usb.portPath.empty() ? "-" : device.usb.portPath) + " (" +
                PrintableText(device.port.name) + ")";
    }
    return line;
}
