/*
 * Gathers the trusted roots as PEM texts, the build's own first and then the installed files in
 * path order. The texts are not parsed here.
 */
#include "package/TrustedCertificates.h"

#include <algorithm>
#include <filesystem>

#include "common/FileByName.h"
#include "package/FileBytes.h"

namespace {

// Far more than a certificate (or a few) in PEM.
constexpr std::uintmax_t LargestCertificateFile = 256 * 1024;
constexpr std::size_t MostCertificateFiles = 64;

}  // namespace

std::vector<std::string> TrustedCertificates() {
    std::vector<std::string> certificates;
    if (std::string vendor = VendorCertificate(); !vendor.empty())
        certificates.push_back(std::move(vendor));

    // With the error code, a directory that cannot be opened yields no entries instead of
    // throwing, leaving just the vendor's certificate.
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(PathByName(TrustedCertificateDirectory()), error)) {
        if (entry.path().extension() == ".pem") files.push_back(entry.path());
        if (files.size() == MostCertificateFiles) break;
    }
    // Directory order is unspecified; sorting makes the result's order repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto u8 = file.u8string();
        const auto bytes = ReadFileBytes(std::string(u8.begin(), u8.end()), LargestCertificateFile);
        // A file that could not be read is passed over.
        if (bytes) certificates.emplace_back(bytes->begin(), bytes->end());
    }
    return certificates;
}
