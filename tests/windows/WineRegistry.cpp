/*
 * Writes made-up USB device nodes and serial-port entries into Wine's registry and takes them out
 * again. The free functions turn texts into the byte form that the registry stores, and the
 * classes tie each change to a lifetime: the constructor writes, the destructor removes or
 * restores. Setting up throws on an error, while cleaning up ignores errors, so it can run when
 * part of the data is already gone. The prefix functions clear what an earlier run left behind.
 */
#include "WineRegistry.h"

#include <cwchar>
#include <stdexcept>

namespace {

const wchar_t kUsbEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\USB";
const wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Wine lists a device node only when it names its setup class; the Ports
// class is what a USB serial device has.
const wchar_t kPortsClassGuid[] = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
constexpr DWORD kDevpropTypeString = 0x12;
// Marks a node as test data when its instance name doesn't show it. RemoveLeftoverTestDevices
// looks for it.
const wchar_t kTagValue[] = L"MervixTestTag";

void Check(LONG status, const char* what) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

// Opens the key if it exists, and otherwise creates it along with the missing keys above it. The
// caller must close the handle.
HKEY CreateKey(HKEY parent, const std::wstring& path, DWORD options = 0) {
    HKEY key = nullptr;
    Check(RegCreateKeyExW(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr),
          "RegCreateKeyExW");
    return key;
}

void SetValue(HKEY key, const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    Check(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
          "RegSetValueExW");
}

std::vector<BYTE> WideBytes(const std::wstring& text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    // The count includes the terminating zero, as REG_SZ expects: "COM3" gives (4 + 1) * 2 = 10
    // bytes.
    return {begin, begin + (text.size() + 1) * sizeof(wchar_t)};
}

// Wine reads a device property from the node's subkey
// "Properties\{format GUID}\<property id as four hex digits>", default value.
void WriteProperty(HKEY device, const wchar_t* key, const PropertyValue& value) {
    const HKEY property = CreateKey(device, std::wstring(L"Properties\\") + key);
    // A null name writes the key's default value. The property's type is stored as the value's
    // registry type, so it need not be one of the usual REG_ types.
    SetValue(property, nullptr, value.type, value.bytes);
    RegCloseKey(property);
}

}  // namespace

PropertyValue StringProperty(const std::wstring& text) {
    return {kDevpropTypeString, WideBytes(text)};
}

// Each text keeps its own zero, and one more ends the list: "A" and "B" become A, 0, B, 0, 0, or
// 10 bytes. An empty list is that last zero alone. The type is 0x2000 | 0x12 = 0x2012.
PropertyValue StringListProperty(const std::vector<std::wstring>& texts) {
    constexpr DWORD kDevpropTypeStringList = 0x2000 | kDevpropTypeString;
    std::vector<BYTE> bytes;
    for (const auto& text : texts) {
        const std::vector<BYTE> one = WideBytes(text);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    return {kDevpropTypeStringList, bytes};
}

InjectedDevice::InjectedDevice(const InjectedDeviceSpec& spec)
    : deviceKey_(std::wstring(kUsbEnum) + L"\\" + spec.deviceId),
      instanceKey_(deviceKey_ + L"\\" + spec.instance) {
    const HKEY device = CreateKey(HKEY_LOCAL_MACHINE, instanceKey_);
    SetValue(device, L"ClassGUID", REG_SZ, WideBytes(kPortsClassGuid));
    if (!spec.tag.empty()) SetValue(device, kTagValue, REG_SZ, WideBytes(spec.tag));
    // A property left out of the spec gets no key at all, which is how the tests produce a missing
    // one. An empty value, by contrast, is written.
    if (spec.busReportedDescription) {
        WriteProperty(device, L"{540B947E-8B40-45BC-A8A2-6A0B894CBDA2}\\0004",
                      *spec.busReportedDescription);
    }
    if (spec.friendlyName) {
        WriteProperty(device, L"{A45C254E-DF1C-4EFD-8020-67D146A850E0}\\000E", *spec.friendlyName);
    }
    RegCloseKey(device);
}

void InjectedDevice::AddProperty(const std::wstring& key, const PropertyValue& value) {
    const HKEY device = CreateKey(HKEY_LOCAL_MACHINE, instanceKey_);
    WriteProperty(device, key.c_str(), value);
    RegCloseKey(device);
}

InjectedDevice::~InjectedDevice() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, instanceKey_.c_str());
    // Two devices may share one ID. RegDeleteKeyW refuses a key that has subkeys, so the first to
    // go leaves the ID key and the last one removes it.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, deviceKey_.c_str());  // only when now empty
}

namespace {

// Whether the instance's tag starts with prefix.
bool TaggedWith(HKEY device, const wchar_t* instance, const std::wstring& prefix) {
    wchar_t tag[256] = {};
    // One character is held back from the zeroed buffer, so the text always ends in a zero. A tag
    // that doesn't fit gives an error and counts as no match.
    DWORD bytes = sizeof tag - sizeof(wchar_t);
    if (RegGetValueW(device, instance, kTagValue, RRF_RT_REG_SZ, nullptr, tag, &bytes) !=
        ERROR_SUCCESS)
        return false;
    return wcsncmp(tag, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// Deletes each instance whose name or tag starts with prefix, under whatever device ID it stands.
// The prefix must not be empty: a comparison over zero characters matches everything, real devices
// included.
void RemoveLeftoverTestDevices(const std::wstring& prefix) {
    HKEY usb = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsbEnum, 0, KEY_ALL_ACCESS, &usb) != ERROR_SUCCESS)
        return;
    // Names are collected first and deleted later, because deleting a key during the enumeration
    // shifts the indexes and would skip entries.
    std::vector<std::wstring> devices;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces length with the size of the name it found, so it has to be set to the
        // full buffer again each time.
        DWORD length = 256;
        if (RegEnumKeyExW(usb, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        devices.emplace_back(name);
    }
    for (const auto& device : devices) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(usb, device.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
        std::vector<std::wstring> instances;
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (wcsncmp(name, prefix.c_str(), prefix.size()) == 0 || TaggedWith(key, name, prefix))
                instances.emplace_back(name);
        }
        for (const auto& instance : instances) RegDeleteTreeW(key, instance.c_str());
        RegCloseKey(key);
        // Takes away the ID key only if no instance is left under it, so an ID that also has other
        // devices stays.
        RegDeleteKeyW(usb, device.c_str());
    }
    RegCloseKey(usb);
}

void AddSerialCommPort(const std::wstring& name, const std::wstring& port) {
    // The volatile option counts only when the key is created here. An existing key is opened as
    // it is.
    const HKEY key = CreateKey(HKEY_LOCAL_MACHINE, kSerialComm, REG_OPTION_VOLATILE);
    SetValue(key, name.c_str(), REG_SZ, WideBytes(port));
    RegCloseKey(key);
}

void RemoveSerialCommPort(const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

void RemoveSerialCommPorts(const std::wstring& prefix) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // As with the devices, the names are gathered before the first deletion, so that no index
        // moves during the enumeration. An empty prefix would select all ports.
        if (wcsncmp(name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(name);
    }
    for (const auto& name : names) RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

SerialCommOverride::Value SerialCommOverride::Port(const std::wstring& name,
                                                   const std::wstring& port) {
    return {name, REG_SZ, WideBytes(port)};
}

// Replaces the whole device map for the life of this object. The old values are saved before they
// are deleted, and the new ones come last, so a name found in both sets ends up with the new
// value. An empty list leaves a map without ports.
SerialCommOverride::SerialCommOverride(const std::vector<Value>& values) {
    // The device map is volatile, as on Windows.
    const HKEY key = CreateKey(HKEY_LOCAL_MACHINE, kSerialComm, REG_OPTION_VOLATILE);
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[1024];
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS)
            break;
        saved_.push_back({name, type, {data, data + dataLength}});
    }
    for (const auto& value : saved_) RegDeleteValueW(key, value.name.c_str());
    for (const auto& value : values) SetValue(key, value.name.c_str(), value.type, value.bytes);
    RegCloseKey(key);
}

SerialCommOverride::~SerialCommOverride() {
    // Removes the key with all it holds, so values added during the test go too, and then rebuilds
    // it from saved_. This also works when the test has deleted the key itself.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSerialComm);
    HKEY key = nullptr;
    // Called directly and not through CreateKey, which throws: an exception leaving a destructor
    // would end the program.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const auto& value : saved_) {
        RegSetValueExW(key, value.name.c_str(), 0, value.type, value.bytes.data(),
                       static_cast<DWORD>(value.bytes.size()));
    }
    RegCloseKey(key);
}
