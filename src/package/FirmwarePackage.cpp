/*
 * Turns the bytes of a cabinet into a checked firmware package, or into one that carries only the
 * fault that stopped the reading. Roles come from the entry names and sizes from the directory,
 * both before extraction; payload and metainfo are then checked against their Jcat items, and only
 * after that is the metainfo parsed and the image decoded. The positions found by FindRoles index
 * the directory's entries and the extracted files alike, so both lists must keep the same order.
 * Altered content ends the reading under any setting, while other signature faults can be carried
 * along in the result.
 */
#include "package/FirmwarePackage.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "bootloader/ImageLayout.h"
#include "common/OutsideText.h"
#include "package/Cabinet.h"
#include "package/Digest.h"
#include "package/FileBytes.h"
#include "package/Jcat.h"
#include "package/SignatureCheck.h"
#include "package/TrustedCertificates.h"

namespace {

// Both names are compared with a lowercased entry name, so they must stay lowercase here.
constexpr std::string_view JcatName = "firmware.jcat";
constexpr std::string_view MetainfoSuffix = ".metainfo.xml";
// Text forms of an image are larger than its bytes: Intel HEX takes under
// three characters a byte, an ELF file carries its symbols and debug
// information besides.
constexpr std::uint32_t LargestHexPayload = 4 * FlashSize;
constexpr std::uint32_t LargestElfPayload = 16 * 1024 * 1024;
constexpr std::uint32_t LargestDescription = 1024 * 1024;

// Starts from a fresh package, so a refusal late in the reading hands out none of the names, texts
// or image gathered before it.
FirmwarePackage Refused(PackageFault fault, std::string message) {
    FirmwarePackage package;
    package.problem = PackageProblem{fault, std::move(message)};
    return package;
}

std::string Lowercase(std::string_view text) {
    std::string lower(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F may have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string Quoted(std::string_view name) {
    return "\"" + PrintableText(name) + "\"";
}

// FindRoles uses the value as an index into RoleNames, so the first three must keep this order;
// Other has no name there and is turned away before the lookup.
enum class Role { Payload, Metainfo, Jcat, Other };

Role RoleOf(const std::string& name) {
    const std::string lower = Lowercase(name);
    if (lower == JcatName) return Role::Jcat;
    // At least one character must stand before the suffix, so a file named just ".metainfo.xml"
    // does not count as metainfo.
    if (lower.size() > MetainfoSuffix.size() && lower.ends_with(MetainfoSuffix))
        return Role::Metainfo;
    if (ImageFormatFromName(name)) return Role::Payload;
    return Role::Other;
}

// The payload's largest size in its format before it is decoded.
std::uint32_t LargestPayload(ImageFormat format) {
    switch (format) {
        case ImageFormat::Binary:
            return ApplicationAreaSize;
        case ImageFormat::IntelHex:
            return LargestHexPayload;
        // ELF leaves the switch instead of returning inside it, so that the function still ends in
        // a return for a value outside the enumerators.
        case ImageFormat::Elf:
            break;
    }
    return LargestElfPayload;
}

// The one entry of each role, or the fault that there is not exactly one.
struct Roles {
    PackageProblem problem;
    std::optional<std::size_t> payload;
    std::optional<std::size_t> metainfo;
    std::optional<std::size_t> jcat;
};

// Stops at the first fault. When the problem is Ok, payload and metainfo are both set, and the
// later steps dereference them without asking again; jcat may still be empty.
Roles FindRoles(const std::vector<CabinetEntry>& entries) {
    Roles roles;
    static constexpr const char* RoleNames[] = {"payloads", "metainfo files",
                                                "signature files (firmware.jcat)"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Role role = RoleOf(entries[i].name);
        if (role == Role::Other) {
            roles.problem = {PackageFault::Contents,
                             "The package holds " + Quoted(entries[i].name) +
                                 ", which is neither a payload (.bin, .hex or .elf), a metainfo "
                                 "(*.metainfo.xml) nor firmware.jcat."};
            return roles;
        }
        // A reference into roles, so that the one test and the one assignment below serve all
        // three roles.
        std::optional<std::size_t>& slot = role == Role::Payload    ? roles.payload
                                           : role == Role::Metainfo ? roles.metainfo
                                                                    : roles.jcat;
        // The slot holds the index of the earlier entry. With "a.bin" at 0 and "b.hex" at 2, the
        // payload slot is 0 when i reaches 2, and the message names both files.
        if (slot) {
            roles.problem = {PackageFault::Contents,
                             "The package holds two " +
                                 std::string(RoleNames[static_cast<int>(role)]) + ", " +
                                 Quoted(entries[*slot].name) + " and " + Quoted(entries[i].name) +
                                 "; a package holds one."};
            return roles;
        }
        slot = i;
    }
    // When both are missing, only the payload is named. A missing firmware.jcat is no fault at
    // this point; it shows up later as files without a signature.
    if (!roles.payload || !roles.metainfo)
        roles.problem = {
            PackageFault::Contents,
            std::string("The package holds no ") +
                (!roles.payload ? "payload (.bin, .hex or .elf)" : "metainfo (*.metainfo.xml)") +
                "."};
    return roles;
}

// The size checks of each file before anything is decoded.
PackageProblem CheckSizes(const std::vector<CabinetEntry>& entries, const Roles& roles) {
    // Needs roles without a problem, since the index is dereferenced unchecked. The sizes compared
    // are those the directory gives, because nothing is extracted yet.
    const CabinetEntry& payload = entries[*roles.payload];
    // The format must exist: RoleOf gives the payload role only to names that ImageFormatFromName
    // recognises.
    const ImageFormat format = *ImageFormatFromName(payload.name);
    if (payload.size > LargestPayload(format))
        return {PackageFault::PayloadTooLarge,
                "The payload " + Quoted(payload.name) + " would expand to " +
                    std::to_string(payload.size) + " bytes, more than " +
                    (format == ImageFormat::Binary
                         ? "the " + std::to_string(ApplicationAreaSize) +
                               " bytes of the device's flash that firmware may use."
                         : "any image file for the device's " + std::to_string(FlashSize) +
                               " bytes of flash.")};
    // The jcat index may be empty, hence the test before it is used. A file of exactly
    // LargestDescription bytes still passes.
    for (const auto& index : {roles.metainfo, roles.jcat})
        if (index && entries[*index].size > LargestDescription)
            return {PackageFault::TooLarge, "The package's " + Quoted(entries[*index].name) +
                                                " would expand to " +
                                                std::to_string(entries[*index].size) +
                                                " bytes, more than such a file ever needs."};
    return {};
}

// Ignores case because HexText writes lowercase while a recorded digest may be uppercase: "AB12"
// equals "ab12". The lengths must be compared first, since std::equal reads as many characters of
// b as a has.
bool SameHex(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// How one file of the package stands with its signatures.
struct FileSignature {
    // Ok only when a trusted signature covers the file; signer is filled in that case alone.
    PackageProblem problem;
    std::string signer;
};

FileSignature CheckFile(const JcatItem* item, const std::string& name,
                        std::span<const std::uint8_t> bytes, PackageFault altered,
                        const std::vector<std::string>& roots) {
    // Shared by the two ways an alteration is found, a checksum that differs and a signature that
    // does not fit the bytes. The fault that goes with it is the caller's, so payload and metainfo
    // can be told apart.
    const std::string alteredMessage =
        "The package's " + Quoted(name) +
        " differs from what was signed: it was altered after signing.";
    // Every SHA-256 blob has to match, and one mismatch ends the check before a signature is
    // looked at. A matching digest says nothing about who made it, so an item with digests alone
    // still ends as Unsigned below.
    if (item) {
        const std::string digest = HexText(Sha256(bytes));
        for (const JcatBlob& blob : item->blobs)
            if (blob.kind == JcatBlobKind::Sha256 && !SameHex(blob.data, digest))
                return {{altered, alteredMessage}, ""};
    }
    // The item is null when the package has no Jcat entry for this file. Passing this test
    // guarantees an item with at least one PKCS#7 blob, so the loop below sets best before it is
    // dereferenced.
    const bool anySignature =
        item && std::any_of(item->blobs.begin(), item->blobs.end(),
                            [](const JcatBlob& blob) { return blob.kind == JcatBlobKind::Pkcs7; });
    if (!anySignature)
        return {{PackageFault::Unsigned,
                 "The package is not signed: it carries no PKCS#7 "
                 "signature over " +
                     Quoted(name) + "."},
                ""};

    // The most telling of several signatures: a trusted one, else a valid
    // one out of its time, else one of an unknown signer.
    std::optional<SignatureCheck> best;
    // Only the order of the numbers matters. Altered is listed to complete the switch; the loop
    // returns on it before ranking.
    const auto rank = [](SignatureVerdict verdict) {
        switch (verdict) {
            case SignatureVerdict::Trusted:
                return 4;
            case SignatureVerdict::Expired:
            case SignatureVerdict::NotYetValid:
                return 3;
            case SignatureVerdict::UntrustedSigner:
                return 2;
            case SignatureVerdict::Unreadable:
            case SignatureVerdict::Altered:
                break;
        }
        return 1;
    };
    for (const JcatBlob& blob : item->blobs) {
        if (blob.kind != JcatBlobKind::Pkcs7) continue;
        SignatureCheck check = CheckDetachedSignature(bytes, blob.data, roots);
        // One altered verdict decides for the whole file, even after a trusted signature was
        // found, so the loop must not stop early at a trusted one.
        if (check.verdict == SignatureVerdict::Altered) return {{altered, alteredMessage}, ""};
        // The strict comparison keeps the first of equals: the verdicts UntrustedSigner, Expired,
        // NotYetValid rank 2, 3, 3, and Expired stays.
        if (!best || rank(check.verdict) > rank(best->verdict)) best = std::move(check);
    }
    // For the messages only; the trusted case returns the plain name, which may be empty.
    const std::string signer =
        best->signer.empty() ? "an unnamed certificate" : Quoted(best->signer);
    switch (best->verdict) {
        case SignatureVerdict::Trusted:
            return {{}, best->signer};
        case SignatureVerdict::Expired:
            return {{PackageFault::SignerExpired, "The package's signing certificate " + signer +
                                                      " (or one above it) has expired."},
                    ""};
        case SignatureVerdict::NotYetValid:
            return {{PackageFault::SignerNotYetValid,
                     "The package's signing certificate " + signer +
                         " (or one above it) is not valid yet; check the computer's clock."},
                    ""};
        case SignatureVerdict::UntrustedSigner:
            return {{PackageFault::UntrustedSigner,
                     "The package is signed by " + signer +
                         ", whose certificate chains to no trusted certificate (the vendor's, "
                         "or one an administrator installed in " +
                         PrintableText(TrustedCertificateDirectory()) + ")."},
                    ""};
        // Unreadable gets here only when no signature ranked higher. It is reported as Unsigned,
        // so allowUnsigned lets such a package through as it does one without signatures.
        case SignatureVerdict::Unreadable:
        case SignatureVerdict::Altered:
            break;
    }
    return {{PackageFault::Unsigned, "The package's signature over " + Quoted(name) +
                                         " cannot be read as a PKCS#7 signature."},
            ""};
}

}  // namespace

FirmwarePackage ReadFirmwarePackage(std::span<const std::uint8_t> bytes,
                                    const PackageReading& reading) {
    const CabinetDirectory directory = ReadCabinetDirectory(bytes);
    if (!directory.problem.Ok()) return Refused(directory.problem.fault, directory.problem.message);
    const Roles roles = FindRoles(directory.entries);
    if (!roles.problem.Ok()) return Refused(roles.problem.fault, roles.problem.message);
    if (PackageProblem sizes = CheckSizes(directory.entries, roles); !sizes.Ok())
        return Refused(sizes.fault, std::move(sizes.message));
    // The role and size checks must stand before this call, because this is where the files are
    // expanded into memory.
    CabinetFiles files = ExtractCabinetFiles(directory, bytes);
    if (!files.problem.Ok()) return Refused(files.problem.fault, files.problem.message);

    FirmwarePackage package;
    package.payloadName = directory.entries[*roles.payload].name;
    package.metainfoName = directory.entries[*roles.metainfo].name;
    // These refer into files, which must therefore stay alive and unchanged until the image has
    // been read.
    const auto& payload = files.files[*roles.payload];
    const auto& metainfo = files.files[*roles.metainfo];

    // Without a firmware.jcat the item list stays empty, FindJcatItem returns nullptr and both
    // files come out as Unsigned.
    JcatRead jcat;
    if (roles.jcat) {
        jcat = ReadJcat(files.files[*roles.jcat]);
        if (!jcat.problem.Ok()) return Refused(jcat.problem.fault, jcat.problem.message);
    }
    // Both files are checked before either result is judged, so that the loops below can weigh
    // them together.
    const FileSignature payloadSignature =
        CheckFile(FindJcatItem(jcat.items, package.payloadName), package.payloadName, payload,
                  PackageFault::PayloadAltered, reading.trustedCertificates);
    const FileSignature metainfoSignature =
        CheckFile(FindJcatItem(jcat.items, package.metainfoName), package.metainfoName, metainfo,
                  PackageFault::MetainfoAltered, reading.trustedCertificates);
    // Alterations are looked for in both files first. With an unsigned payload and altered
    // metainfo the answer is therefore MetainfoAltered, and allowUnsigned cannot excuse it.
    for (const FileSignature* signature : {&payloadSignature, &metainfoSignature}) {
        const PackageFault fault = signature->problem.fault;
        if (fault == PackageFault::PayloadAltered || fault == PackageFault::MetainfoAltered)
            return Refused(fault, signature->problem.message);
    }
    for (const FileSignature* signature : {&payloadSignature, &metainfoSignature}) {
        if (signature->problem.Ok()) continue;
        if (!reading.allowUnsigned)
            return Refused(signature->problem.fault, signature->problem.message);
        // Keeps the first fault, so the payload's reason is the one shown when both files lack
        // trust.
        if (package.untrusted.Ok()) package.untrusted = signature->problem;
    }
    // A signer is named only when both files passed; a trusted payload beside unsigned metainfo
    // leaves it empty.
    if (package.untrusted.Ok()) package.signer = payloadSignature.signer;

    MetainfoRead description = ReadMetainfo(metainfo, reading.language);
    if (!description.problem.Ok())
        return Refused(description.problem.fault, description.problem.message);
    package.metainfo = std::move(description.metainfo);

    package.image = ReadImageContent(*ImageFormatFromName(package.payloadName), payload);
    // The image reader's own message is appended, so the user learns what is wrong inside the
    // payload as well as which file it is.
    if (!package.image.problem.Ok())
        return Refused(PackageFault::PayloadImage, "The payload " + Quoted(package.payloadName) +
                                                       " is not an image the device can start. " +
                                                       package.image.problem.message);
    return package;
}

FirmwarePackage ReadFirmwarePackageFile(const std::string& path, const PackageReading& reading) {
    // The read returns nullopt without a reason, which is why the message below lists all the
    // possible ones.
    const auto bytes = ReadFileBytes(path, LargestCabinetContent);
    if (!bytes)
        return Refused(PackageFault::Unreadable,
                       "The file does not exist, is not a regular file, cannot be read or is "
                       "larger than any package (" +
                           std::to_string(LargestCabinetContent) + " bytes).");
    return ReadFirmwarePackage(*bytes, reading);
}

// Judges by the name alone and opens nothing: "UPDATE.CAB" is a package here, and "fw.cab.bin" is
// not.
bool IsPackageFileName(const std::string& path) {
    return Lowercase(path).ends_with(".cab");
}
