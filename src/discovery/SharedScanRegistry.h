#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "discovery/DeviceRegistry.h"

struct RegistrySnapshot;

// A registry for several workers that look for devices at once: a scan taken
// within maxAge of the last one is served from that one's reading, so eight
// workers polling for their bootloaders read the system about once per
// polling interval instead of eight times. Where the inner registry can
// watch for changes, a reading serves until the system changes (and at most
// watchedMaxAge, for a change the watch cannot see), and readings are at
// least maxAge apart: a change that comes sooner is read together with the
// rest of its burst once maxAge has passed, so workers that wake on the
// changes of one burst share one reading. A snapshot holds everything a
// lookup may read (ports, and for each USB member its IDs, description, port
// and location), taken in one pass. Safe to use from several threads.
class SharedScanRegistry : public DeviceRegistry {
  public:
    // watchedMaxAge: long enough that workers waiting for their devices do
    // not read the system again and again, short enough to correct soon a
    // reading the watch could not flag (on Linux a node leaves dev a moment
    // before its sysfs entries do).
    SharedScanRegistry(std::unique_ptr<DeviceRegistry> inner, std::chrono::milliseconds maxAge,
                       std::chrono::milliseconds watchedMaxAge = std::chrono::milliseconds(250));

    std::unique_ptr<RegistryScan> BeginScan() override;
    // Every caller gets a watch of its own from the inner registry.
    std::unique_ptr<DeviceChangeWatch> WatchChanges(PortChanges which) override {
        return inner_->WatchChanges(which);
    }

  private:
    std::unique_ptr<DeviceRegistry> inner_;
    std::chrono::milliseconds maxAge_;
    std::chrono::milliseconds watchedMaxAge_;
    // Tells when the last reading may be out of date; nullptr when the inner
    // registry cannot tell.
    std::unique_ptr<DeviceChangeWatch> changes_;
    bool changePending_ = false;  // seen by the watch, not yet read
    std::mutex mutex_;
    std::shared_ptr<const RegistrySnapshot> last_;
    std::chrono::steady_clock::time_point takenAt_;
};
