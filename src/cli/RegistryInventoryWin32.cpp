/*
 * Replaces the devices key as a whole on each write: earlier update results are read into a map,
 * the old tree is deleted, and the key is created again and filled device by device. The map is
 * matched by subkey name, so a recorded result belongs to a USB port path rather than a serial
 * number. Registry calls report by status code, which is turned into text only when it leaves this
 * code.
 */
#include <windows.h>

#include <map>
#include <string>

#include "cli/RegistryInventory.h"
#include "common/TimeStamp.h"
#include "common/WideText.h"

namespace {

const wchar_t kUpdaterKey[] = L"SOFTWARE\\MERVIX\\Updater";
const wchar_t kDevicesKey[] = L"SOFTWARE\\MERVIX\\Updater\\Devices";

// The system allocates the message buffer, hence the pointer to a pointer in the call and
// LocalFree afterwards.
std::string SystemReason(LONG status) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    // Callers put the reason inside a sentence, so its own ending goes: "Access is denied.\r\n"
    // becomes "Access is denied".
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L'.' || reason.back() == L' '))
        reason.pop_back();
    return reason.empty() ? "error " + std::to_string(status) : Utf8Text(reason);
}

// The last update recorded for a device by an earlier run.
struct Recorded {
    std::wstring end;
    DWORD exitCode = 0;
    std::wstring time;
};

// Reads up to 511 characters. A value that is missing, of another type or too long gives an empty
// string.
std::wstring TextValue(HKEY key, const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return {};
    return text;
}

// An absent key, as on the first run, gives an empty map and is no failure.
std::map<std::wstring, Recorded> RecordedUpdates() {
    std::map<std::wstring, Recorded> recorded;
    HKEY devices = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ, &devices) != ERROR_SUCCESS)
        return recorded;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Set anew in each round, because the call overwrites it with the length of the name
        // found. Key names have at most 255 characters, so 256 leaves room for the terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(devices, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY device = nullptr;
        if (RegOpenKeyExW(devices, name, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        Recorded entry{TextValue(device, L"LastEnd"), 0, TextValue(device, L"LastTime")};
        DWORD bytes = sizeof entry.exitCode;
        RegGetValueW(device, nullptr, L"LastExitCode", RRF_RT_REG_DWORD, nullptr, &entry.exitCode,
                     &bytes);
        RegCloseKey(device);
        // LastEnd decides whether there is a record. A missing exit code alone stays 0 and does
        // not drop the entry.
        if (!entry.end.empty()) recorded[name] = entry;
    }
    RegCloseKey(devices);
    return recorded;
}

// A subkey name: the location path, which holds no backslash; a device whose
// path the system did not tell is named by its place in the list.
std::wstring SubkeyName(const InventoryDevice& device, std::size_t index) {
    // A backslash would separate key levels, so any is replaced by '#'. With an empty path, the
    // device at index 0 becomes "device-1".
    std::wstring name = WideText(device.usbPort);
    for (wchar_t& c : name)
        if (c == L'\\') c = L'#';
    return name.empty() ? L"device-" + std::to_wstring(index + 1) : name;
}

// The size is in bytes and includes the terminator, as REG_SZ asks: "1-1.4" is stored as 12 bytes.
LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG SetNumber(HKEY key, const wchar_t* name, DWORD number) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number);
}

// Each step runs only while status is still a success, so the first failure skips the remaining
// values, reaches RegCloseKey and is what the caller gets.
LONG WriteDevice(HKEY devices, const InventoryDevice& device, const std::wstring& name,
                 const std::map<std::wstring, Recorded>& recorded) {
    HKEY key = nullptr;
    LONG status =
        RegCreateKeyExW(devices, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = SetText(key, L"UsbPort", WideText(device.usbPort));
    if (status == ERROR_SUCCESS)
        status = SetText(key, L"SerialNumber", WideText(device.serialNumber));
    if (status == ERROR_SUCCESS) status = SetText(key, L"Mode", WideText(device.mode));
    if (status == ERROR_SUCCESS) status = SetText(key, L"Model", WideText(device.model));
    if (status == ERROR_SUCCESS) status = SetText(key, L"Version", WideText(device.version));
    // Unknown numbers are left out rather than written as a made-up value; the same goes for
    // OlderFirmware below.
    if (status == ERROR_SUCCESS && device.hardware >= 0)
        status = SetNumber(key, L"Hardware", static_cast<DWORD>(device.hardware));
    if (status == ERROR_SUCCESS && device.older)
        status = SetNumber(key, L"OlderFirmware", *device.older ? 1 : 0);
    if (status == ERROR_SUCCESS && device.lastUpdate) {
        status = SetText(key, L"LastEnd", WideText(device.lastUpdate->end));
        if (status == ERROR_SUCCESS)
            status = SetNumber(key, L"LastExitCode",
                               static_cast<DWORD>(ToInt(device.lastUpdate->exitCode)));
        if (status == ERROR_SUCCESS)
            status = SetText(key, L"LastTime", WideText(UtcTimeStamp(device.lastUpdate->endedAt)));
    } else if (status == ERROR_SUCCESS) {
        // The old subkey is already deleted, so the earlier result has to be written back from the
        // map to survive this run.
        const auto earlier = recorded.find(name);
        if (earlier != recorded.end()) {
            status = SetText(key, L"LastEnd", earlier->second.end);
            if (status == ERROR_SUCCESS)
                status = SetNumber(key, L"LastExitCode", earlier->second.exitCode);
            if (status == ERROR_SUCCESS) status = SetText(key, L"LastTime", earlier->second.time);
        }
    }
    RegCloseKey(key);
    return status;
}

}  // namespace

// Creates the updater's key if it is absent and leaves it there. DELETE is asked for as well,
// because the later write removes the tree below it.
std::string RegistryInventoryRefusal() {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUpdaterKey, 0, nullptr, 0,
                                        KEY_WRITE | DELETE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return SystemReason(status);
    RegCloseKey(key);
    return {};
}

std::string WriteRegistryInventory(const DeviceInventory& inventory) {
    // Must come before the delete, which takes the recorded results with it.
    const std::map<std::wstring, Recorded> recorded = RecordedUpdates();
    LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDevicesKey);
    // A missing key only means that there was nothing to delete.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return SystemReason(status);
    HKEY devices = nullptr;
    status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                             &devices, nullptr);
    if (status != ERROR_SUCCESS) return SystemReason(status);
    status = SetText(devices, L"CarriedVersion", WideText(inventory.carried));
    // Stops at the first device that fails, whose status is then the reason returned.
    for (std::size_t i = 0; status == ERROR_SUCCESS && i < inventory.devices.size(); ++i) {
        const InventoryDevice& device = inventory.devices[i];
        status = WriteDevice(devices, device, SubkeyName(device, i), recorded);
    }
    RegCloseKey(devices);
    return status == ERROR_SUCCESS ? std::string() : SystemReason(status);
}
