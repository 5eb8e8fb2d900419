#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/PackageFault.h"

// Kinds of Jcat blobs this reader keeps; others are skipped.
enum class JcatBlobKind { Sha256, Pkcs7 };

struct JcatBlob {
    JcatBlobKind kind = JcatBlobKind::Sha256;
    std::string data;  // hex text for SHA-256, PEM text for PKCS#7
};

// The signatures and checksums of one file of the package, named by its id
// (a file name, possibly with a folder before it) and its aliases.
struct JcatItem {
    std::string id;
    std::vector<std::string> aliases;
    std::vector<JcatBlob> blobs;
};

struct JcatRead {
    PackageProblem problem;
    std::vector<JcatItem> items;
};

// Reads a Jcat file: JSON, gzip-compressed or not, bounded in size, depth and
// counts before anything in it is trusted.
JcatRead ReadJcat(std::span<const std::uint8_t> bytes);

// The item whose id or alias has fileName as its last part; nullptr when none.
const JcatItem* FindJcatItem(const std::vector<JcatItem>& items, const std::string& fileName);
