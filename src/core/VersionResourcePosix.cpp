/*
 * Serves the embedded version record as a VersionTable; an empty record gives nullptr.
 */
#include "core/VersionResource.h"
#include "core/VersionTable.h"

std::unique_ptr<VersionResource> LoadOwnVersionResource() {
    const auto record = EmbeddedVersionRecord();
    if (record.empty()) return nullptr;
    return std::make_unique<VersionTable>(record);
}
