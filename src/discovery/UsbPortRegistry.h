#pragma once

#include <memory>
#include <string>

#include "discovery/DeviceRegistry.h"

// A registry that shows only the devices on one physical USB port: every
// lookup over it, the connection check's and the update's, then concerns the
// one device plugged in there, whichever firmware it runs and whatever tty
// name the system gives it this time. Devices elsewhere, and devices whose
// USB port cannot be read, are left out of the walk. The serial port list is
// passed through whole: it only tells that something changed. Several may
// share one inner registry (a SharedScanRegistry for workers side by side).
class UsbPortRegistry : public DeviceRegistry {
  public:
    UsbPortRegistry(std::shared_ptr<DeviceRegistry> inner, std::string usbPortPath)
        : inner_(std::move(inner)), usbPortPath_(std::move(usbPortPath)) {}

    std::unique_ptr<RegistryScan> BeginScan() override;
    std::unique_ptr<DeviceChangeWatch> WatchChanges(PortChanges which) override {
        return inner_->WatchChanges(which);
    }
    std::string OnlyUsbPort() const override { return usbPortPath_; }

  private:
    std::shared_ptr<DeviceRegistry> inner_;
    std::string usbPortPath_;
};
