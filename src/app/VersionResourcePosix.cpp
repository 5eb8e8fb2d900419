/*
 * Wraps the embedded version record in a VersionTable, or returns null when the record is empty.
 */
#include "app/VersionResource.h"
#include "app/VersionTable.h"

std::unique_ptr<VersionResource> LoadOwnVersionResource() {
    const auto record = EmbeddedVersionRecord();
    if (record.empty()) return nullptr;
    return std::make_unique<VersionTable>(record);
}
