/*
 * Appends a fixed absolute path to whatever SystemRoot() returns.
 */
#include "common/SystemRoot.h"
#include "package/TrustedCertificates.h"

std::string TrustedCertificateDirectory() {
    return SystemRoot() + "/etc/mervix-updater/trusted-certificates";
}
