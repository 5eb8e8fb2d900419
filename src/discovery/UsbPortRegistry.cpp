/*
 * Wraps a registry's scans and walks so that the walk stops only at members whose USB port path
 * equals the configured one. BeginScan wraps the inner scan, OpenUsbWalk wraps the inner walk, and
 * Next does the filtering; the other calls go straight through. The wrappers refer to the
 * registry's own path string, so no scan or walk may outlive its UsbPortRegistry.
 */
#include "discovery/UsbPortRegistry.h"

#include <utility>
#include <vector>

namespace {

class OnePortWalk : public UsbDeviceWalk {
  public:
    OnePortWalk(std::unique_ptr<UsbDeviceWalk> inner, const std::string& usbPortPath)
        : inner_(std::move(inner)), usbPortPath_(usbPortPath) {}

    bool Next() override {
        while (inner_->Next()) {
            try {
                const std::optional<UsbLocation> location = inner_->ReadUsbLocation();
                // The whole path must match: with "1-1" configured, a device at "1-1.4", behind a
                // hub on that port, is passed over.
                if (location && location->portPath == usbPortPath_) return true;
            } catch (...) {
                // A member whose location cannot be read is on no port we know.
            }
        }
        return false;
    }
    std::optional<UsbIds> ReadIds() override { return inner_->ReadIds(); }
    std::optional<std::string> ReadBusReportedDescription() override {
        return inner_->ReadBusReportedDescription();
    }
    std::optional<DevicePort> ReadPort() override { return inner_->ReadPort(); }
    std::optional<UsbLocation> ReadUsbLocation() override { return inner_->ReadUsbLocation(); }

  private:
    std::unique_ptr<UsbDeviceWalk> inner_;
    const std::string& usbPortPath_;
};

class OnePortScan : public RegistryScan {
  public:
    OnePortScan(std::unique_ptr<RegistryScan> inner, const std::string& usbPortPath)
        : inner_(std::move(inner)), usbPortPath_(usbPortPath) {}

    std::vector<SerialPortEntry> ListSerialPorts() override { return inner_->ListSerialPorts(); }
    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        std::unique_ptr<UsbDeviceWalk> walk = inner_->OpenUsbWalk();
        // Null is passed on as it is, since OnePortWalk calls its inner walk without checking it.
        if (!walk) return nullptr;
        return std::make_unique<OnePortWalk>(std::move(walk), usbPortPath_);
    }

  private:
    std::unique_ptr<RegistryScan> inner_;
    const std::string& usbPortPath_;
};

}  // namespace

std::unique_ptr<RegistryScan> UsbPortRegistry::BeginScan() {
    std::unique_ptr<RegistryScan> scan = inner_->BeginScan();
    if (!scan) return nullptr;
    return std::make_unique<OnePortScan>(std::move(scan), usbPortPath_);
}
