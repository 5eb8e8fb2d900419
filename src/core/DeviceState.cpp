/*
 * Puts a DeviceState into the words and codes that reach the user. A constant table gives each
 * kind its machine-readable name, its exit code and the advice for when no update can start, and
 * lookups index it by the enum's value. The status sentence comes from a switch instead, because
 * it weaves in the state's port, model and version.
 */
#include "core/DeviceState.h"

#include <array>

#include "common/OutsideText.h"
#include "core/RowsInEnumOrder.h"

namespace {

// Replaced once per text by NotUpdatedMessage, so a row may hold it at most once; a second one
// would reach the user as it stands.
constexpr std::string_view kRetry = "{retry}";

// In the order of StateKind.
constexpr std::array kRows{
    StateRow{StateKind::Unknown, "unknown", ExitCode::CannotConnect,
             "The device could not be checked, so nothing was updated. Unplug the device, plug "
             "it in again and {retry}."},
    StateRow{StateKind::NotDetected, "not-detected", ExitCode::NotDetected,
             "No MERVIX was found, so nothing was updated. Plug the device in, wait a moment "
             "and {retry}."},
    StateRow{StateKind::Several, "multiple", ExitCode::MultipleDevices,
             "More than one MERVIX is attached, so nothing was updated. Unplug all devices but "
             "one and {retry}."},
    StateRow{StateKind::CannotConnect, "cannot-connect", ExitCode::CannotConnect,
             "The device's port could not be opened or the device did not answer, so nothing "
             "was updated. Close any other program that uses the port, or unplug the device and "
             "plug it in again, then {retry}."},
    StateRow{StateKind::Connected, "connected", ExitCode::Success, ""},
    StateRow{StateKind::Bootloader, "bootloader", ExitCode::InBootloader, ""},
    StateRow{StateKind::UpdateInProgress, "update-in-progress", ExitCode::UpdateInProgress,
             "Another window or tool has an update in progress on this device, so its port was "
             "left alone and nothing was updated. Wait until that update has ended."},
    StateRow{StateKind::RegistryUnreadable, "registry-unreadable", ExitCode::CannotConnect,
             "The list of devices could not be read, so nothing was updated. Get the rights to "
             "read it, then {retry}."},
};

// RowOf uses the kind as an index, so a row out of place would report another kind's name and exit
// code.
static_assert(RowsInEnumOrder<&StateRow::kind>(kRows),
              "one row per kind, in the order of StateKind");

}  // namespace

// The default also covers -1, which hardwareType holds until a device has told its type.
std::string ModelName(std::int32_t hardwareType) {
    switch (hardwareType) {
        case 1:
            return "MERVIX-3G";
        case 2:
            return "MERVIX-4G";
        default:
            return "MERVIX";
    }
}

std::string StatusSentence(const DeviceState& state) {
    switch (state.kind) {
        case StateKind::Unknown:
            return {};
        case StateKind::NotDetected:
            return "MERVIX not detected";
        case StateKind::Several:
            return "ERROR: Multiple MERVIX found";
        case StateKind::CannotConnect:
            return "MERVIX on " + PrintableText(state.port) + " - cannot connect";
        case StateKind::Connected:
            return ModelName(state.hardwareType) + " " + VersionText(state.version) + " on " +
                   PrintableText(state.port) + " - connected";
        case StateKind::Bootloader:
            return "MERVIX bootloader on " + PrintableText(state.port) + " - firmware missing";
        case StateKind::UpdateInProgress:
            // Without this case an empty port would leave a gap in the sentence: "MERVIX on  -
            // update in progress".
            return state.port.empty()
                       ? "MERVIX - update in progress"
                       : "MERVIX on " + PrintableText(state.port) + " - update in progress";
        case StateKind::RegistryUnreadable:
            return "ERROR: Device list cannot be read";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind lacks its sentence.
    return {};
}

std::span<const StateRow> StateTable() {
    return kRows;
}

const StateRow& RowOf(StateKind kind) {
    // Unknown is index 0, Several index 2. A kind beyond the table makes at() throw
    // std::out_of_range instead of reading past the end.
    return kRows.at(static_cast<std::size_t>(kind));
}

std::string NotUpdatedMessage(StateKind kind, std::string_view retry) {
    std::string text(RowOf(kind).notUpdated);
    // With "try again" as retry, "and {retry}." becomes "and try again." UpdateInProgress has no
    // placeholder and Connected and Bootloader have no text, so those pass through unchanged.
    if (const auto at = text.find(kRetry); at != std::string::npos)
        text.replace(at, kRetry.size(), retry);
    return text;
}
