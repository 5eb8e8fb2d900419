#pragma once

#include <string>
#include <vector>

// The root certificates a firmware package's signer must chain to, as PEM
// texts: the vendor's certificate given to the build, then every "*.pem" an
// administrator installed in TrustedCertificateDirectory(). Nothing from the
// user's own directories.
std::vector<std::string> TrustedCertificates();

// Where administrators install further trusted certificates:
// /etc/mervix-updater/trusted-certificates (under $MERVIX_SYSROOT when set)
// on Linux; "trusted-certificates" beside the installed program on Windows,
// whose folder only administrators can write.
std::string TrustedCertificateDirectory();

// The vendor's certificate given to the build (MERVIX_VENDOR_CERTIFICATE);
// empty when the build was given none.
std::string VendorCertificate();
