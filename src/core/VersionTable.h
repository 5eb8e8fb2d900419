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

// A version information block held as a table of sub-blocks, for the tests
// that feed the reader any record.
class VersionTable : public VersionResource {
  public:
    explicit VersionTable(std::span<const VersionRecordEntry> entries);

    std::optional<std::span<const std::uint8_t>> QueryValue(
        std::string_view subBlock) const override;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};
