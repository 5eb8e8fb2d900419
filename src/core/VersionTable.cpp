/*
 * Answers version queries from its own copies of the entries.
 */
#include "core/VersionTable.h"

#include "common/TextConvert.h"

VersionTable::VersionTable(std::span<const VersionRecordEntry> entries) {
    for (const auto& entry : entries) entries_.emplace_back(entry.subBlock, entry.value);
}

std::optional<std::span<const std::uint8_t>> VersionTable::QueryValue(
    std::string_view subBlock) const {
    // Searched in order, so the first of duplicate paths wins; the span stays valid only while
    // this table lives.
    for (const auto& [name, value] : entries_) {
        if (SameText(name, subBlock))
            return std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
    }
    return std::nullopt;
}
