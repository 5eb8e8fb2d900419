#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/DeviceRegistry.h"

// Vendor and product ID from a device instance ID such as
// "USB\VID_2341&PID_804D\MX0001": the four characters after the first "VID_"
// and after the first "PID_", read as hexadecimal (0 when not a number).
// Nothing when "VID_" or "PID_" is missing (a root hub, for one).
std::optional<UsbIds> ParseInstanceIdUsbIds(std::string_view instanceId);

// The USB serial number in a device instance ID: its last part, after the
// second "\", which Windows takes from the device's serial number when it has
// one ("MX0001"). Empty when the ID has no such part or the part holds "&",
// which marks an ID Windows made up for a device without a serial number
// ("5&1A2B3C&0&7").
std::string ParseInstanceIdSerialNumber(std::string_view instanceId);

// The COM number in a friendly name such as "USB Serial Device (COM12)": at
// most 10 characters after the first "(COM", up to their first ")" (none
// leaves the empty text), converted with default 1. Nothing when the name
// holds no "(COM".
std::optional<std::int32_t> ParseFriendlyNameComNumber(std::string_view friendlyName);

// The decimal number a name ends with ("ttyACM12" gives 12). Nothing when the
// name ends in no digit or the number does not fit 32 bits.
std::optional<std::int32_t> TrailingDecimalNumber(std::string_view name);

// The USB port path among a device's location paths: the paths as the
// registry lists them, each ended by a zero byte ("PCIROOT(0)#PCI(1400)#
// USBROOT(0)#USB(2)#USB(4)", then an "ACPI(...)" path). The first path that
// runs through a USB root hub is taken, without a trailing "#USBMI(n)" (that
// names an interface of the device, not its port). Nothing when no path runs
// through one, or when the path holds a character outside printable ASCII.
std::optional<std::string> ParseUsbLocationPath(std::string_view locationPaths);
