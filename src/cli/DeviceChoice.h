#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/DeviceSession.h"
#include "core/FirmwareVersion.h"
#include "discovery/DeviceLookup.h"

// The USB port of the attached device that --device names: by its USB port
// path ("1-1.4"), its serial port ("/dev/ttyACM0", "ttyACM0", "COM5"), its
// USB serial number, or the window's label of its socket ("1.4" or
// "Port 1.4"). The name as given when no attached device answers to it, so
// that a device away during its restart is still looked for on its port.
std::string UsbPortNamed(const DeviceList& attached, std::string_view name);

// The session of the device --device names (any device when name is
// empty), over the system's devices as attached now.
std::unique_ptr<DeviceSession> SessionForChosen(const std::string& name,
                                                const std::optional<FirmwareVersion>& version,
                                                bool downgrade);

// "1-1.1 (/dev/ttyACM0), 1-1.2 (/dev/ttyACM1)": the attached devices by
// their USB ports, in the order the ports sit.
std::string AttachedDevicesLine(const DeviceList& attached);

// The devices in the order their USB ports sit: 1-1.2 before 1-1.10.
void SortByUsbPort(std::vector<FoundDevice>& devices);
