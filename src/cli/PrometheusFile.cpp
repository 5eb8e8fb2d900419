/*
 * Turns the inventory into metric text and puts it in place through a ".partial" file beside the
 * target. The text is built completely in memory before a file is opened. Each metric has its own
 * loop over the devices, because the format wants all lines of a metric together under its header.
 * Failures come back as the system's reason, and an empty string means success.
 */
#include "cli/PrometheusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/FileByName.h"
#include "common/OutsideText.h"

namespace {

// A label value: backslash, double quote and line feed escaped, as the
// exposition format asks; the rest of the outside text made valid UTF-8.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : ValidUtf8Text(text)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// Only the value is escaped on output, so name must be a valid label name as it stands.
struct Label {
    const char* name;
    std::string value;
};

// Builds one sample line, for example
// mervix_device_firmware_older{usb_port="1-1.4",serial_number="7"} 1. The value is written as
// given, without escaping.
std::string Series(const char* metric, std::initializer_list<Label> labels,
                   const std::string& value) {
    std::string line = metric;
    line += '{';
    bool first = true;
    for (const Label& label : labels) {
        if (!first) line += ',';
        first = false;
        line += label.name;
        line += "=\"" + LabelValue(label.value) + "\"";
    }
    return line + "} " + value + "\n";
}

// Every metric here is declared a gauge, the info series with their constant 1 included. The
// header goes once before a metric's samples.
std::string Header(const char* metric, const char* help) {
    return std::string("# HELP ") + metric + " " + help + "\n# TYPE " + metric + " gauge\n";
}

}  // namespace

std::string PrometheusText(const DeviceInventory& inventory) {
    std::string text =
        Header("mervix_updater_carried_info", "The firmware version the updater carries.") +
        Series("mervix_updater_carried_info", {{"version", inventory.carried}}, "1");

    text += Header("mervix_device_info", "A MERVIX device attached to this machine.");
    for (const InventoryDevice& device : inventory.devices) {
        // What is known about the device sits in the labels. A negative hardware number means
        // unknown and becomes an empty label, not "-1".
        text += Series("mervix_device_info",
                       {{"usb_port", device.usbPort},
                        {"serial_number", device.serialNumber},
                        {"model", device.model},
                        {"hardware", device.hardware < 0 ? "" : std::to_string(device.hardware)},
                        {"version", device.version},
                        {"mode", device.mode}},
                       "1");
    }

    text += Header("mervix_device_firmware_older",
                   "1 when the device runs older firmware than the updater carries, or none.");
    for (const InventoryDevice& device : inventory.devices) {
        // An unknown answer gets no sample at all, since a 0 would claim that the firmware is not
        // older.
        if (!device.older) continue;
        text += Series("mervix_device_firmware_older",
                       {{"usb_port", device.usbPort}, {"serial_number", device.serialNumber}},
                       *device.older ? "1" : "0");
    }

    // Without any update in this run, as after "list", the two update metrics are left out
    // together with their headers.
    bool updated = false;
    for (const InventoryDevice& device : inventory.devices)
        updated |= device.lastUpdate.has_value();
    if (!updated) return text;
    text += Header("mervix_device_last_update_info",
                   "How the device's last update ended, by its end name and exit code.");
    for (const InventoryDevice& device : inventory.devices) {
        if (!device.lastUpdate) continue;
        text += Series("mervix_device_last_update_info",
                       {{"usb_port", device.usbPort},
                        {"serial_number", device.serialNumber},
                        {"end", device.lastUpdate->end},
                        {"exit_code", std::to_string(ToInt(device.lastUpdate->exitCode))}},
                       "1");
    }
    text += Header("mervix_device_last_update_timestamp_seconds",
                   "When the device's last update ended, in seconds since 1970.");
    for (const InventoryDevice& device : inventory.devices) {
        if (!device.lastUpdate) continue;
        // Cut to whole seconds: an end at 12.9 s after the epoch is written as 12.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            device.lastUpdate->endedAt.time_since_epoch());
        text += Series("mervix_device_last_update_timestamp_seconds",
                       {{"usb_port", device.usbPort}, {"serial_number", device.serialNumber}},
                       std::to_string(seconds.count()));
    }
    return text;
}

// Opens and removes the same ".partial" name that WritePrometheusFile uses, so an existing file at
// path stays untouched by the probe. The rename itself is tried only at the real write.
std::string PrometheusFileRefusal(const std::string& path) {
    const std::string partial = path + ".partial";
    std::FILE* file = OpenFileByName(partial, "wb");
    if (file == nullptr) return std::strerror(errno);
    std::fclose(file);
    std::error_code ignored;
    std::filesystem::remove(PathByName(partial), ignored);
    return {};
}

std::string WritePrometheusFile(const std::string& path, const DeviceInventory& inventory) {
    const std::string text = PrometheusText(inventory);
    // Beside the file, in its folder, so the rename stays within one file
    // system; the collector reads only names ending in ".prom".
    const std::string partial = path + ".partial";
    std::FILE* file = OpenFileByName(partial, "wb");
    if (file == nullptr) return std::strerror(errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept now because fclose below may change errno.
    const int writeError = errno;
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too: buffered bytes may reach the disk only here, so a full disk can show
    // up at this point.
    if (std::fclose(file) != 0 || !written) {
        const std::string reason = std::strerror(written ? errno : writeError);
        std::error_code ignored;
        std::filesystem::remove(PathByName(partial), ignored);
        return reason;
    }
    std::error_code renamed;
    std::filesystem::rename(PathByName(partial), PathByName(path), renamed);
    // The previous file is still in place after a failed rename, so only the partial one is
    // cleared away.
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(PathByName(partial), ignored);
        return renamed.message();
    }
    return {};
}
