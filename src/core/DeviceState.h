#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ExitCode.h"
#include "core/FirmwareVersion.h"

// What a connection check found. One kind per situation the user is told
// about; a kind's fields are listed with it, the others keep their defaults.
enum class StateKind {
    Unknown,        // no check has run yet
    NotDetected,    // no device on the bus
    Several,        // devices on two or more ports
    CannotConnect,  // port; accessHint when the system refused the port
    Connected,      // port, hardwareType, version, updateOffered
    Bootloader,     // port: the device waits in its bootloader; updateOffered always
    // Another updater holds the device's lock; its port (empty while the
    // device is away, restarting) was left alone.
    UpdateInProgress,
    RegistryUnreadable,  // accessHint: the system's device list cannot be read
};

struct DeviceState {
    StateKind kind = StateKind::Unknown;
    std::string port;
    std::string accessHint;  // how to get access to the port; empty when nothing helps
    std::int32_t hardwareType = -1;
    FirmwareVersion version;
    bool updateOffered = false;  // the version rule (or the downgrade switch) offers it

    bool operator==(const DeviceState&) const = default;
};

// "MERVIX-3G" for hardware type 1, "MERVIX-4G" for 2, "MERVIX" for any other.
std::string ModelName(std::int32_t hardwareType);

// The status sentence every face shows, such as
// "MERVIX-3G v3.30 on /dev/ttyACM0 - connected"; empty for Unknown. The port
// name comes from the system: whatever in it is no printable character is
// written escaped.
std::string StatusSentence(const DeviceState& state);

// What each kind means to a face that reports it by name and exit code.
struct StateRow {
    StateKind kind;
    std::string_view name;  // machine-readable, such as "not-detected"
    ExitCode exitCode;      // of a status query ending in this state
    // Why an update cannot start from this state and what to do; empty for
    // Connected and Bootloader, from which it can. retry stands where the
    // face names its way to try again.
    std::string_view notUpdated;
};

std::span<const StateRow> StateTable();
const StateRow& RowOf(StateKind kind);

// notUpdated of the state's row with the face's retry phrase put in.
std::string NotUpdatedMessage(StateKind kind, std::string_view retry);
