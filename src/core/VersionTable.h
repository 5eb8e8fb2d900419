#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/VersionResource.h"

// One value of a version information block: its sub-block path and its raw
// bytes (texts with their terminating zero).
struct VersionRecordEntry {
    std::string_view subBlock;
    std::string_view value;
};

// A version information block held as a table of sub-blocks; what non-Windows
// builds carry, and what tests use to feed any record.
class VersionTable : public VersionResource {
  public:
    explicit VersionTable(std::span<const VersionRecordEntry> entries);

    std::optional<std::span<const std::uint8_t>> QueryValue(
        std::string_view subBlock) const override;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The executable's version record, linked in by the embedded-resources
// library on non-Windows builds.
std::span<const VersionRecordEntry> EmbeddedVersionRecord();
