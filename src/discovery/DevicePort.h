#pragma once

#include <string>

// A matching device's serial port, by the platform's name for it ("COM7",
// "/dev/ttyACM0"). Ports are told apart by name.
struct DevicePort {
    std::string name;
};

// Which firmware the device runs, told by its USB identity.
enum class DeviceMode { Application, Bootloader };

// Where a device sits on the USB. portPath names the physical port, the same
// whichever firmware runs and however often the device enumerates again, so
// an update follows the device by it rather than by a port name the system
// may hand to another device. Linux: the USB device's sysfs name, such as
// "1-1.4"; Windows: its location path, such as
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)". busDevice changes with
// every enumeration (Linux: "busnum-devnum"; empty on Windows). Both are empty
// where the registry tells neither. serialNumber is the USB serial number
// the device reports (on Windows, as its instance ID carries it), empty when
// it has none or the registry does not tell it, so that records and
// inventories tell units apart.
struct UsbLocation {
    std::string portPath;
    std::string busDevice;
    std::string serialNumber;
};

// One matching port with what the registry tells of its device.
struct FoundDevice {
    DevicePort port;
    DeviceMode mode = DeviceMode::Application;
    UsbLocation usb;
};
