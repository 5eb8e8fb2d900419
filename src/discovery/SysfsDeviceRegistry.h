#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceRegistry.h"

// The Linux registry: the serial ports are the ttys under sys/class/tty that
// have a device behind them (legacy ports whose "type" is 0 have no UART and
// are left out); the USB members are those ports whose device has a USB
// device directory (the first ancestor holding idVendor and idProduct).
// Port names are "/dev/" + the tty name. One scan reads sys/class/tty once for
// both the port list and the walk; a USB port's attributes are read when its
// device enumerates and kept while it stays. Safe to use from several threads.
class KnownPorts;

class SysfsDeviceRegistry : public DeviceRegistry {
  public:
    // root is the directory holding "sys": "/" on a real system.
    explicit SysfsDeviceRegistry(std::string root);

    std::unique_ptr<RegistryScan> BeginScan() override;
    // Entries of dev, sys/class/tty and sys/class.
    std::unique_ptr<DeviceChangeWatch> WatchChanges(PortChanges which) override;

  private:
    std::string root_;  // without trailing slash: "" for "/"
    std::string sysDir_;
    std::shared_ptr<KnownPorts> known_;
};
