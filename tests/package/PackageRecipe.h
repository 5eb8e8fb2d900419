#pragma once

// Firmware packages made as a vendor makes them: a payload, a metainfo and
// firmware.jcat signed with jcat-tool by a certificate of a throwaway CA, put
// in a cabinet by gcab. Each step can be changed or spoiled on purpose.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Workshop.h"
#include "package/PackageFault.h"

namespace packages {

// The GUID of every MERVIX ("USB\VID_2341&PID_804D"), as Python's uuid5 gives it.
inline const std::string AnyMervixGuid = "76f4f6e5-ebd6-5de8-8fdf-463b820c4c9d";

struct Recipe {
    std::string version = "3.34";
    std::vector<std::uint8_t> payload;  // empty: the stand-in image of version
    std::string payloadName = "firmware.bin";
    std::string metainfo;  // empty: Metainfo(version, ...)
    std::string metainfoName = "mervix.metainfo.xml";
    std::vector<std::string> guids{AnyMervixGuid};
    std::string requiresAtLeast;  // a version the running firmware must have, or none
    // "vendor" (of the trusted CA), "stranger" (another CA), "expired",
    // "future", or "" for no signature at all.
    std::string signer = "vendor";
    bool checksums = true;  // SHA-256 blobs besides the signatures
    bool compressed = true;
    // Run after signing, before the cabinet is made, on the directory's files.
    std::function<void(const Workshop&)> afterSigning;
    std::vector<std::string> extraFiles;  // further files put in the cabinet
    // Run on the cabinet's bytes.
    std::function<void(std::vector<std::uint8_t>&)> spoilCabinet;
};

// A metainfo for a release of version with these provided GUIDs, notes
// "Fixes the radio after sleep." and a list, and an optional requirement.
std::string Metainfo(const std::string& version, const std::vector<std::string>& guids,
                     const std::string& requiresAtLeast);

// Makes the CAs and signers the recipes name (trusted.pem is the CA to trust).
void MakeCertificates(const Workshop& workshop);

// The package's bytes; written to name in the workshop as well.
std::vector<std::uint8_t> MakePackage(const Workshop& workshop, const Recipe& recipe,
                                      const std::string& name = "package.cab");

// A package that is wrong in one way, as the reader refuses it (fault, or
// None when it is wrong only for the device it meets: a MERVIX-3G running
// v3.30) and as the tool ends (its exit code and a part of its message).
struct WrongPackage {
    const char* name;
    std::function<void(Recipe&)> change;
    PackageFault fault;
    int exitCode;
    const char* message;
};
std::vector<WrongPackage> WrongPackages();

}  // namespace packages
