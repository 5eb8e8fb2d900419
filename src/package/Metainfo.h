#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/PackageFault.h"

// A release as the metainfo describes it. The notes are the description's
// paragraphs and list items as lines of text, list items begun with "- " or
// with their number ("1. ").
struct MetainfoRelease {
    std::string version;
    std::string date;     // as written, "2026-12-01"; empty when not given
    std::string urgency;  // "low", "medium", "high", "critical"; empty when not given
    std::vector<std::string> notes;
};

// A requirement on the firmware the device runs: compare is "eq", "ne",
// "lt", "le", "gt" or "ge" against version.
struct MetainfoRequirement {
    std::string compare;
    std::string version;
};

struct Metainfo {
    std::string id;
    std::string name;
    std::string summary;
    std::string developer;
    std::vector<std::string> providedGuids;  // lowercase
    MetainfoRelease release;                 // the first (newest) release listed
    std::vector<MetainfoRequirement> requirements;
};

struct MetainfoRead {
    PackageProblem problem;
    Metainfo metainfo;
};

// Reads a firmware component's metainfo XML. Texts with an xml:lang matching
// language ("de_DE.UTF-8" matches "de_DE" and "de") are preferred over the
// untranslated ones. A document type or entity declaration, or nesting
// deeper than any metainfo needs, is refused before the XML is parsed.
MetainfoRead ReadMetainfo(std::span<const std::uint8_t> bytes, const std::string& language);
