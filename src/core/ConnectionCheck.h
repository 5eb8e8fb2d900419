#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/VersionReply.h"

class UpdaterCore;

// What the connection check shows: the window's status bar, update button and
// progress bar, or the command-line tool's messages.
class MonitorView {
  public:
    virtual ~MonitorView() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual std::string StatusText() const = 0;
    virtual void SetUpdateButtonEnabled(bool enabled) = 0;
    virtual bool UpdateButtonEnabled() const = 0;
    virtual void SetProgressPosition(int position) = 0;
    // How to get access to a port the user may not open; empty clears it.
    virtual void SetAccessHint(const std::string& hint) = 0;
    // The version a connection attempt has just read from the device, told
    // before the attempt shows its success. The window shows it in the status
    // text alone; a face that reports it on its own takes it from here.
    virtual void SetDeviceVersion(const VersionReply&) {}
};

inline constexpr std::size_t VersionReplyBufferSize = 200;
inline constexpr std::int32_t VersionReplyByteTimeoutMs = 100;
inline constexpr int CheckIntervalMs = 1000;

// The status texts of the check's two outcomes that are no connection state
// of their own device: its lock held by another updater (after "MERVIX on
// <port>"), and a device list that cannot be read.
inline constexpr const char* UpdateInProgressEnd = " - update in progress";
inline constexpr const char* RegistryUnreadableStatus = "ERROR: Device list cannot be read";

// The status text of a device found waiting in its bootloader on port.
std::string BootloaderStatusText(const std::string& port);

// One run of the once-a-second connection check: looks the device up,
// connects and queries its version when a connection is due, and shows the
// outcome on the view. Never throws; always leaves the check timer running.
void RunConnectionCheck(UpdaterCore& core, MonitorView& view);
