/*
 * Copies one reading of the inner registry into an immutable snapshot and serves scans from that
 * copy until it counts as stale. BeginScan decides under the mutex whether to read again, by age
 * alone or by age and the change watch, and TakeSnapshot makes the copy. SnapshotScan and
 * SnapshotWalk then replay it, failures included, without touching the inner registry. Since each
 * scan and walk shares ownership of its snapshot, a newer reading never disturbs one still in use.
 */
#include "discovery/SharedScanRegistry.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct SnapshotMember {
    std::optional<UsbIds> ids;
    std::optional<std::string> description;
    std::optional<DevicePort> port;
    std::optional<UsbLocation> location;
};

struct RegistrySnapshot {
    bool portsReadable = true;
    std::vector<SerialPortEntry> ports;
    bool walkOpened = true;
    std::vector<SnapshotMember> members;
};

namespace {

// A value that cannot be read is left out, as the walk would leave it.
template <typename Read>
auto Guarded(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        // Only this value is lost; the member's other values are still read. The nullopt converts
        // to the type Read returns, so Read must return an optional.
        return std::nullopt;
    }
}

std::shared_ptr<const RegistrySnapshot> TakeSnapshot(DeviceRegistry& registry) {
    auto snapshot = std::make_shared<RegistrySnapshot>();
    std::unique_ptr<RegistryScan> scan;
    try {
        scan = registry.BeginScan();
    } catch (...) {
        scan = nullptr;
    }
    if (!scan) {
        // Both flags go down, so the failed scan is itself a snapshot and is shared like a good
        // one until it is stale.
        snapshot->portsReadable = false;
        snapshot->walkOpened = false;
        return snapshot;
    }
    try {
        snapshot->ports = scan->ListSerialPorts();
    } catch (...) {
        // A failed port list does not stop the walk below, which may still succeed.
        snapshot->portsReadable = false;
    }
    std::unique_ptr<UsbDeviceWalk> walk;
    try {
        walk = scan->OpenUsbWalk();
    } catch (...) {
        walk = nullptr;
    }
    if (!walk) {
        snapshot->walkOpened = false;
        return snapshot;
    }
    try {
        while (walk->Next()) {
            SnapshotMember member;
            member.ids = Guarded([&] { return walk->ReadIds(); });
            member.description = Guarded([&] { return walk->ReadBusReportedDescription(); });
            member.port = Guarded([&] { return walk->ReadPort(); });
            member.location = Guarded([&] { return walk->ReadUsbLocation(); });
            snapshot->members.push_back(std::move(member));
        }
    } catch (...) {
        // The walk ended early: the snapshot holds the members read so far.
    }
    return snapshot;
}

class SnapshotWalk : public UsbDeviceWalk {
  public:
    explicit SnapshotWalk(std::shared_ptr<const RegistrySnapshot> snapshot)
        : snapshot_(std::move(snapshot)) {}

    bool Next() override {
        if (next_ >= snapshot_->members.size()) return false;
        // The pointer stays valid because the snapshot is const and snapshot_ keeps it alive.
        // Before the first successful Next it is null, so the Read methods must not be called yet.
        current_ = &snapshot_->members[next_++];
        return true;
    }
    std::optional<UsbIds> ReadIds() override { return current_->ids; }
    std::optional<std::string> ReadBusReportedDescription() override {
        return current_->description;
    }
    std::optional<DevicePort> ReadPort() override { return current_->port; }
    std::optional<UsbLocation> ReadUsbLocation() override { return current_->location; }

  private:
    std::shared_ptr<const RegistrySnapshot> snapshot_;
    std::size_t next_ = 0;
    const SnapshotMember* current_ = nullptr;
};

class SnapshotScan : public RegistryScan {
  public:
    explicit SnapshotScan(std::shared_ptr<const RegistrySnapshot> snapshot)
        : snapshot_(std::move(snapshot)) {}

    std::vector<SerialPortEntry> ListSerialPorts() override {
        if (!snapshot_->portsReadable) throw std::runtime_error("the port list could not be read");
        return snapshot_->ports;
    }
    std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() override {
        if (!snapshot_->walkOpened) return nullptr;
        return std::make_unique<SnapshotWalk>(snapshot_);
    }

  private:
    std::shared_ptr<const RegistrySnapshot> snapshot_;
};

}  // namespace

SharedScanRegistry::SharedScanRegistry(std::unique_ptr<DeviceRegistry> inner,
                                       std::chrono::milliseconds maxAge,
                                       std::chrono::milliseconds watchedMaxAge)
    : inner_(std::move(inner)), maxAge_(maxAge), watchedMaxAge_(watchedMaxAge) {
    try {
        changes_ = inner_->WatchChanges(PortChanges::ArrivalsAndDepartures);
    } catch (...) {
        changes_ = nullptr;
    }
}

std::unique_ptr<RegistryScan> SharedScanRegistry::BeginScan() {
    const std::lock_guard<std::mutex> guard(mutex_);
    auto now = std::chrono::steady_clock::now();
    // Before the first reading takenAt_ means nothing, so a missing last_ is enough to force one.
    bool stale = !last_;
    if (!changes_) {
        stale = stale || now - takenAt_ > maxAge_;
    } else {
        // The changes are taken before the reading: one that comes while the
        // system is read makes the next scan read it again.
        changePending_ = changes_->WaitForChange(0) || changePending_;
        // With maxAge at 100 ms, a change seen 30 ms after the last reading puts this caller to
        // sleep for about 70 ms; seen after 120 ms, it is read at once.
        if (!stale && changePending_ && now - takenAt_ < maxAge_) {
            // Changes come in bursts (a port's node and its class link,
            // devices restarting together): the rest of the burst is waited
            // for and read at once. Callers meanwhile wait for this reading.
            std::this_thread::sleep_until(takenAt_ + maxAge_);
            // Takes the changes that came during the sleep, as the reading below covers them. The
            // result can be dropped because changePending_ is already true.
            changes_->WaitForChange(0);
            now = std::chrono::steady_clock::now();
        }
        stale = stale || changePending_ || now - takenAt_ > watchedMaxAge_;
    }
    if (stale) {
        last_ = TakeSnapshot(*inner_);
        // The time dates from before the reading, so a slow reading counts towards the snapshot's
        // age.
        takenAt_ = now;
        changePending_ = false;
    }
    return std::make_unique<SnapshotScan>(last_);
}
