#pragma once

#include <optional>
#include <string>

#include "core/ConnectionCheck.h"
#include "core/VersionReply.h"

// What the connection check shows, kept for a face without a window to read.
// Starts as the window starts: empty text, update button disabled.
class RecordedMonitorView : public MonitorView {
  public:
    void SetStatusText(const std::string& text) override { statusText = text; }
    std::string StatusText() const override { return statusText; }
    void SetUpdateButtonEnabled(bool enabled) override { updateButtonEnabled = enabled; }
    bool UpdateButtonEnabled() const override { return updateButtonEnabled; }
    void SetProgressPosition(int position) override { progressPosition = position; }
    void SetAccessHint(const std::string& hint) override { accessHint = hint; }
    void SetDeviceVersion(const VersionReply& version) override { deviceVersion = version; }

    std::string statusText;
    bool updateButtonEnabled = false;
    int progressPosition = -1;  // not set yet
    std::string accessHint;
    // From the last successful connection attempt: the device's version while
    // the status text shows that connection.
    std::optional<VersionReply> deviceVersion;
};
