#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bootloader/ImageFile.h"
#include "package/Metainfo.h"
#include "package/PackageFault.h"

// How a package is read: the user's language for its texts, the roots its
// signer must chain to, and whether a package nobody trusted signed may be
// used all the same (the command-line tool's --allow-unsigned; never the
// windows). A package whose content differs from its signatures is refused
// either way.
struct PackageReading {
    std::string language;
    std::vector<std::string> trustedCertificates;
    bool allowUnsigned = false;
};

// A firmware package read and checked: its payload made ready for flash, what
// its metainfo says, and who signed it.
struct FirmwarePackage {
    PackageProblem problem;  // the first fault found; nothing else is set unless Ok()
    std::string payloadName;
    std::string metainfoName;
    ImageFileContent image;
    Metainfo metainfo;
    std::string signer;  // the trusted signer's name; empty when none
    // With allowUnsigned: why the package is not trusted, which the tool says
    // on every run. Its fault is None for a trusted package.
    PackageProblem untrusted;
};

// Reads a package from its bytes: the cabinet, exactly one payload (.bin,
// .hex or .elf), one *.metainfo.xml and firmware.jcat; each file's size is
// bounded before it is decoded, both signatures are checked before the
// metainfo is parsed, and the payload is read as an image file of its kind.
FirmwarePackage ReadFirmwarePackage(std::span<const std::uint8_t> bytes,
                                    const PackageReading& reading);

// The same from a file.
FirmwarePackage ReadFirmwarePackageFile(const std::string& path, const PackageReading& reading);

// Whether a file given as an image is a package: its name ends in ".cab" (in
// any case).
bool IsPackageFileName(const std::string& path);
