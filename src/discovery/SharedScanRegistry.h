#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "discovery/DeviceRegistry.h"

struct RegistrySnapshot;

// A registry for several workers that look for devices at once: a scan taken
// within maxAge of the last one is served from that one's reading, so eight
// workers polling for their bootloaders read the system about once per
// polling interval instead of eight times. A snapshot holds everything a
// lookup may read (ports, and for each USB member its IDs, description, port
// and location), taken in one pass. Safe to use from several threads.
class SharedScanRegistry : public DeviceRegistry {
  public:
    SharedScanRegistry(std::unique_ptr<DeviceRegistry> inner, std::chrono::milliseconds maxAge)
        : inner_(std::move(inner)), maxAge_(maxAge) {}

    std::unique_ptr<RegistryScan> BeginScan() override;

  private:
    std::unique_ptr<DeviceRegistry> inner_;
    std::chrono::milliseconds maxAge_;
    std::mutex mutex_;
    std::shared_ptr<const RegistrySnapshot> last_;
    std::chrono::steady_clock::time_point takenAt_;
};
