#pragma once

#include <optional>
#include <string>
#include <vector>

#include "window-model/WindowView.h"

// How a row's last update ended, for the row's look.
enum class RowEnd { None, Updated, Failed };

// One device of several, as its row shows it.
struct DeviceRowView {
    std::string usbPort{};  // the row's key, handed back with a click
    std::string socket{};   // "Port 1.4"
    std::string model{};    // "MERVIX-3G"; empty while not known
    std::string version{};  // "3.30"; empty while not known
    // The device's state, the update's phase while it runs, then its end.
    std::string state{};
    bool progressVisible = false;
    int progress = 0;  // 0 to 100
    RowEnd end = RowEnd::None;
    // The whole story in sentences: the status, or the end's message.
    std::string detail{};
    // What assistive technology reads for the row: socket, device and state.
    std::string accessibleName{};
    bool updateEnabled = false;

    bool operator==(const DeviceRowView&) const = default;
};

// The window's view while several devices are attached.
struct DeviceRowsView {
    // The rows stand in for the single device's panel.
    bool shown = false;
    std::vector<DeviceRowView> rows{};  // in the order the sockets sit
    // The status bar: the devices attached and updating, and after "Update
    // all" until the next run what became of its devices.
    std::string status{};
    std::string versionLabel{};  // the carried version
    bool updateAllEnabled = false;
    // While any row's device must keep its power.
    bool warningVisible = false;
    std::string warning{};
    std::optional<DialogRequest> dialog{};

    bool operator==(const DeviceRowsView&) const = default;

    // The row of usbPort; nullptr when there is none.
    const DeviceRowView* Row(const std::string& usbPort) const {
        for (const DeviceRowView& row : rows)
            if (row.usbPort == usbPort) return &row;
        return nullptr;
    }
};

// The rows' columns, in order; the last shows the progress bar.
inline constexpr const char* RowColumnTitles[] = {"USB port", "Model", "Version", "State",
                                                  "Progress"};

// What assistive technology reads for the list of rows, which has no text
// on screen.
inline constexpr char RowsListName[] = "MERVIX devices";

// The buttons under the rows.
inline constexpr char UpdateAllLabel[] = "Update all";
inline constexpr char UpdateRowLabel[] = "Update selected";
