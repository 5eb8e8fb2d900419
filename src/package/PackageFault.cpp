/*
 * Maps each package fault to its stable name and tells which faults concern the signer. The names
 * sit in a table indexed by the enum's numeric value, and a compile-time check keeps table and
 * enum in step, so the lookup needs no search.
 */
#include "package/PackageFault.h"

#include <array>

namespace {

struct FaultRow {
    PackageFault fault;
    std::string_view name;
};

constexpr std::array FaultTable{
    FaultRow{PackageFault::None, "none"},
    FaultRow{PackageFault::Unreadable, "unreadable"},
    FaultRow{PackageFault::NotCabinet, "not-a-cabinet"},
    FaultRow{PackageFault::OutsideFile, "outside-file"},
    FaultRow{PackageFault::TooLarge, "too-large"},
    FaultRow{PackageFault::Compression, "compression"},
    FaultRow{PackageFault::UnsafeName, "unsafe-name"},
    FaultRow{PackageFault::Contents, "contents"},
    FaultRow{PackageFault::PayloadTooLarge, "payload-too-large"},
    FaultRow{PackageFault::PayloadImage, "payload-image"},
    FaultRow{PackageFault::MetainfoSyntax, "metainfo-syntax"},
    FaultRow{PackageFault::MetainfoEntity, "metainfo-entity"},
    FaultRow{PackageFault::MetainfoDepth, "metainfo-depth"},
    FaultRow{PackageFault::MetainfoIncomplete, "metainfo-incomplete"},
    FaultRow{PackageFault::JcatSyntax, "jcat-syntax"},
    FaultRow{PackageFault::Unsigned, "unsigned"},
    FaultRow{PackageFault::UntrustedSigner, "untrusted-signer"},
    FaultRow{PackageFault::SignerExpired, "signer-expired"},
    FaultRow{PackageFault::SignerNotYetValid, "signer-not-yet-valid"},
    FaultRow{PackageFault::PayloadAltered, "payload-altered"},
    FaultRow{PackageFault::MetainfoAltered, "metainfo-altered"},
};

// The loop alone would accept a table that lacks rows at its end, so the last row is checked too.
// A fault added after MetainfoAltered needs its row here and its name in that last check.
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < FaultTable.size(); ++i)
        if (static_cast<std::size_t>(FaultTable[i].fault) != i) return false;
    return FaultTable.back().fault == PackageFault::MetainfoAltered;
}
static_assert(RowsInEnumOrder(), "one row per fault, in the enum's order");

}  // namespace

std::string_view PackageFaultName(PackageFault fault) {
    // JcatSyntax, for example, has the value 14 and so picks row 14, "jcat-syntax".
    return FaultTable[static_cast<std::size_t>(fault)].name;
}

bool IsSignerFault(PackageFault fault) {
    // A signature file that cannot be read (JcatSyntax) does not count as a missing signature.
    return fault == PackageFault::Unsigned || fault == PackageFault::UntrustedSigner ||
           fault == PackageFault::SignerExpired || fault == PackageFault::SignerNotYetValid;
}
