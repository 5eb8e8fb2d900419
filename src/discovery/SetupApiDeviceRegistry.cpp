// The Windows registry: the serial port names from the system's serial-port
// device map, the USB members from SetupAPI and the configuration manager.
#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <cfgmgr32.h>
#include <devpropdef.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "discovery/DeviceLookup.h"
#include "discovery/DeviceTextParse.h"

namespace {

// {540B947E-8B40-45BC-A8A2-6A0B894CBDA2}, 4
const DEVPROPKEY kBusReportedDeviceDesc = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0}, 14
const DEVPROPKEY kFriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// {A45C254E-DF1C-4EFD-8020-67D146A850E0}, 37: a list of texts
const DEVPROPKEY kLocationPaths = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 37};

// A longer instance ID makes the call fail, and the ID then counts as unreadable.
constexpr DWORD kInstanceIdBytes = 260;
// Limit for one property; a longer one fails to read and is not cut short.
constexpr DWORD kPropertyBytes = 8192;

std::string Utf8FromWide(const wchar_t* text) {
    // This call only measures. With length -1 the count includes the closing zero, so "COM7"
    // measures 5 bytes and ends up as 4 characters; 0 (failure) and 1 (empty text) both give an
    // empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(bytes) - 1);
    return result;
}

// A list of zero-ended texts, ended by an empty one, as UTF-8 texts each
// followed by a zero byte.
std::string Utf8FromWideList(const wchar_t* list, std::size_t maxChars) {
    std::string result;
    std::size_t at = 0;
    while (at < maxChars && list[at] != L'\0') {
        // Utf8FromWide reads on to a zero without knowing maxChars, so the caller must provide a
        // zero at list[maxChars] or before.
        const std::string text = Utf8FromWide(list + at);
        result += text;
        result += '\0';
        while (at < maxChars && list[at] != L'\0') ++at;
        // Steps over the closing zero; another zero right after it ends the list. "A", 0, "B", 0,
        // 0 gives "A" and "B", each followed by a zero byte.
        ++at;
    }
    return result;
}

// Owns the device information set and a position in it. The Read methods use member_, so call them
// only after Next has returned true.
class SetupApiUsbWalk : public UsbDeviceWalk {
  public:
    explicit SetupApiUsbWalk(HDEVINFO set) : set_(set) {}
    ~SetupApiUsbWalk() override { SetupDiDestroyDeviceInfoList(set_); }
    SetupApiUsbWalk(const SetupApiUsbWalk&) = delete;
    SetupApiUsbWalk& operator=(const SetupApiUsbWalk&) = delete;

    bool Next() override {
        member_ = SP_DEVINFO_DATA{};
        // SetupAPI requires cbSize to be set before the call.
        member_.cbSize = sizeof member_;
        return SetupDiEnumDeviceInfo(set_, index_++, &member_) != FALSE;
    }

    // The IDs come from the text of the instance ID; the device itself is not asked.
    std::optional<UsbIds> ReadIds() override {
        const std::optional<std::string> id = ReadInstanceId();
        if (!id) return std::nullopt;
        return ParseInstanceIdUsbIds(*id);
    }

    std::optional<std::string> ReadBusReportedDescription() override {
        return ReadProperty(kBusReportedDeviceDesc);
    }

    std::optional<DevicePort> ReadPort() override {
        const std::optional<std::string> friendlyName = ReadProperty(kFriendlyName);
        if (!friendlyName) return std::nullopt;
        const std::optional<std::int32_t> number = ParseFriendlyNameComNumber(*friendlyName);
        // Windows numbers its COM ports from 1.
        if (!number || *number <= 0) return std::nullopt;
        // The name is rebuilt from the number, so "USB Serial Device (COM12)" gives "COM12", the
        // form the port list uses.
        return DevicePort{"COM" + std::to_string(*number)};
    }

    std::optional<UsbLocation> ReadUsbLocation() override {
        std::vector<BYTE> buffer;
        if (!ReadRawProperty(kLocationPaths, buffer)) return std::nullopt;
        // The limit is 4096 characters of two bytes; the buffer holds two zeroed characters beyond
        // it, which Utf8FromWideList relies on.
        std::optional<std::string> path = ParseUsbLocationPath(Utf8FromWideList(
            reinterpret_cast<const wchar_t*>(buffer.data()), kPropertyBytes / sizeof(wchar_t)));
        if (!path) return std::nullopt;
        const std::optional<std::string> id = ReadInstanceId();
        // An unreadable instance ID costs only the serial number; the path is still returned.
        return UsbLocation{std::move(*path), {}, id ? ParseInstanceIdSerialNumber(*id) : ""};
    }

  private:
    std::optional<std::string> ReadInstanceId() {
        char id[kInstanceIdBytes] = {};
        if (CM_Get_Device_IDA(member_.DevInst, id, kInstanceIdBytes, 0) != CR_SUCCESS) {
            return std::nullopt;
        }
        id[kInstanceIdBytes - 1] = '\0';
        return std::string(id);
    }

    // The property's bytes followed by two zeroed characters, so that a text
    // or list ends within the buffer at the latest.
    bool ReadRawProperty(const DEVPROPKEY& key, std::vector<BYTE>& buffer) {
        // The whole buffer is zeroed, but the call below is told only of kPropertyBytes, so the
        // last two characters stay zero.
        buffer.assign(kPropertyBytes + 2 * sizeof(wchar_t), 0);
        DEVPROPTYPE type = 0;
        return SetupDiGetDevicePropertyW(set_, &member_, &key, &type, buffer.data(), kPropertyBytes,
                                         nullptr, 0) != FALSE;
    }

    // The property as text; its reported type is not examined.
    std::optional<std::string> ReadProperty(const DEVPROPKEY& key) {
        std::vector<BYTE> buffer;
        if (!ReadRawProperty(key, buffer)) return std::nullopt;
        return Utf8FromWide(reinterpret_cast<const wchar_t*>(buffer.data()));
    }

    HDEVINFO set_;
    // Index of the member the next call of Next will read.
    DWORD index_ = 0;
    SP_DEVINFO_DATA member_{};
};

// Keeps nothing between calls: each method opens its own system handle, and a walk takes its set
// along, so it does not depend on the scan.
class SetupApiScan : public RegistryScan {
  public:
    std::vector<SerialPortEntry> ListSerialPorts() override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                          &key) != ERROR_SUCCESS) {
            // BuildPortListSignature catches this and goes on with an empty list.
            throw std::runtime_error("cannot open the serial-port device map");
        }
        std::vector<SerialPortEntry> ports;
        // The index also advances on continue, so a skipped entry is not read again.
        for (DWORD index = 0;; ++index) {
            char valueName[256];
            // Both lengths are set anew in each round because the call overwrites them with the
            // sizes it found.
            DWORD valueNameLength = sizeof valueName;
            BYTE data[256] = {};
            // One byte less than the buffer, so the zeroed last byte ends a value stored without
            // its closing zero.
            DWORD dataLength = sizeof data - 1;
            DWORD type = 0;
            const LONG status = RegEnumValueA(key, index, valueName, &valueNameLength, nullptr,
                                              &type, data, &dataLength);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS || type != REG_SZ) continue;
            const std::string name(reinterpret_cast<const char*>(data));
            // The map gives names only, so the identity stays empty and signatures read like
            // "COM3_COM9_".
            if (!name.empty()) ports.push_back({name, ""});
        }
        RegCloseKey(key);
        return ports;
    }

    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        // No class is given, hence DIGCF_ALLCLASSES; "USB" limits the set to that enumerator, and
        // DIGCF_PRESENT to devices present now.
        const HDEVINFO set =
            SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return nullptr;
        // The walk takes over the set and destroys it at its end.
        return std::make_unique<SetupApiUsbWalk>(set);
    }
};

// WatchChanges and OnlyUsbPort keep their base versions: there is no watch, so callers pause
// between lookups, and every device is shown.
class SetupApiDeviceRegistry : public DeviceRegistry {
  public:
    std::unique_ptr<RegistryScan> BeginScan() override { return std::make_unique<SetupApiScan>(); }
};

}  // namespace

std::unique_ptr<DeviceRegistry> CreateSystemRegistry() {
    return std::make_unique<SetupApiDeviceRegistry>();
}
