#pragma once

#include <string>
#include <string_view>

// What is wrong with a firmware package. Every fault means nothing may be sent
// to the device.
enum class PackageFault {
    None,
    Unreadable,          // the file cannot be opened or read
    NotCabinet,          // no cabinet signature, or a header this reader does not take
    OutsideFile,         // a size or an offset reaches past the end of the file
    TooLarge,            // the package claims more content than any package may hold
    Compression,         // an unknown compression, or compressed data that does not decode
    UnsafeName,          // a file name with a folder, "..", a drive or a control character
    Contents,            // not exactly one payload, one metainfo and one signature file
    PayloadTooLarge,     // the payload would expand past the device's flash
    PayloadImage,        // the payload is not an image the device can start
    MetainfoSyntax,      // the metainfo is not well-formed XML
    MetainfoEntity,      // the metainfo declares a document type or entities
    MetainfoDepth,       // the metainfo nests deeper than any metainfo needs
    MetainfoIncomplete,  // no component id, provided GUID or release with a version
    JcatSyntax,          // the signature file is not a readable Jcat file
    Unsigned,            // no PKCS#7 signature over the payload or the metainfo
    UntrustedSigner,     // signed by a certificate that chains to no trusted root
    SignerExpired,       // the signer's certificate (or its chain's) has expired
    SignerNotYetValid,   // the signer's certificate (or its chain's) is not valid yet
    PayloadAltered,      // the payload differs from what was signed
    MetainfoAltered,     // the metainfo differs from what was signed
};

// A fault with its specific explanation, a complete sentence without the
// package's file name.
struct PackageProblem {
    PackageFault fault = PackageFault::None;
    std::string message;

    bool Ok() const { return fault == PackageFault::None; }
};

// A stable short name per fault, for machine-readable output.
std::string_view PackageFaultName(PackageFault fault);

// Whether the fault is about who signed the package (or that nobody did),
// which the command-line tool's --allow-unsigned may overlook. A package
// whose content differs from its signature is never accepted.
bool IsSignerFault(PackageFault fault);
