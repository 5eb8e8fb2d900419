#pragma once

// Devices and serial ports written into Wine's registry, where SetupAPI and
// the serial-port device map read them, and removed again afterwards.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A stored property value: its registry type (Wine keeps the property type
// there) and its raw bytes.
struct PropertyValue {
    DWORD type;
    std::vector<BYTE> bytes;
};

// A DEVPROP_TYPE_STRING property holding text with its terminating zero.
PropertyValue StringProperty(const std::wstring& text);
// A DEVPROP_TYPE_STRING_LIST property: each text with its zero, then one more zero.
PropertyValue StringListProperty(const std::vector<std::wstring>& texts);

struct InjectedDeviceSpec {
    std::wstring deviceId;  // "VID_2341&PID_804D"
    std::wstring instance;  // "MERVIXTEST1"
    // Nothing stored when the optional is empty.
    std::optional<PropertyValue> busReportedDescription;
    std::optional<PropertyValue> friendlyName;
    // Stored in the node as the value "MervixTestTag", so that a leftover
    // whose instance is named as Windows names it (after the device's serial
    // number, "MX100000") is still known as a test's; nothing when empty.
    std::wstring tag = {};
};

// A USB device node under HKLM\SYSTEM\CurrentControlSet\Enum\USB, present for
// the life of the object.
class InjectedDevice {
  public:
    explicit InjectedDevice(const InjectedDeviceSpec& spec);
    ~InjectedDevice();
    InjectedDevice(const InjectedDevice&) = delete;
    InjectedDevice& operator=(const InjectedDevice&) = delete;

    // A further property by its key below the node's "Properties" key, such as
    // L"{A45C254E-DF1C-4EFD-8020-67D146A850E0}\\000F" (location information).
    void AddProperty(const std::wstring& key, const PropertyValue& value);

  private:
    std::wstring deviceKey_;
    std::wstring instanceKey_;
};

// Removes every test instance (named or tagged "MERVIXTEST...", the
// end-to-end test's included) that a crashed earlier run may have left
// behind; with a longer prefix, only the instances named or tagged so.
void RemoveLeftoverTestDevices(const std::wstring& prefix = L"MERVIXTEST");

// One value of HARDWARE\DEVICEMAP\SERIALCOMM, added or removed alone, for
// ports that come and go while others stay.
void AddSerialCommPort(const std::wstring& name, const std::wstring& port);
void RemoveSerialCommPort(const std::wstring& name);
// Removes the values whose names start with prefix.
void RemoveSerialCommPorts(const std::wstring& prefix);

// Replaces the values of HARDWARE\DEVICEMAP\SERIALCOMM for the life of the
// object and puts the original ones back afterwards.
class SerialCommOverride {
  public:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    explicit SerialCommOverride(const std::vector<Value>& values);
    ~SerialCommOverride();
    SerialCommOverride(const SerialCommOverride&) = delete;
    SerialCommOverride& operator=(const SerialCommOverride&) = delete;

    // A REG_SZ value naming a port ("\\Device\\Serial3" = "COM3").
    static Value Port(const std::wstring& name, const std::wstring& port);

  private:
    std::vector<Value> saved_;
};
