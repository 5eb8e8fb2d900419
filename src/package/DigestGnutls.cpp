/*
 * Computes both digests with GnuTLS's one-shot hash, which writes straight into an array of the
 * algorithm's digest length.
 */
#include <gnutls/crypto.h>

#include "package/Digest.h"

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest.data());
    return digest;
}

Sha1Digest Sha1(std::span<const std::uint8_t> bytes) {
    Sha1Digest digest{};
    gnutls_hash_fast(GNUTLS_DIG_SHA1, bytes.data(), bytes.size(), digest.data());
    return digest;
}
