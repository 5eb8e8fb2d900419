#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a detached PKCS#7 signature says about content.
enum class SignatureVerdict {
    Trusted,          // made over this content by a certificate chaining to a trusted root
    Unreadable,       // not a PKCS#7 signature this check can read
    Altered,          // made by its certificate, but over other content
    UntrustedSigner,  // over this content, by a certificate chaining to no trusted root
    Expired,          // over this content, but a certificate of its chain has expired
    NotYetValid,      // over this content, but a certificate of its chain is not valid yet
};

struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::Unreadable;
    std::string signer;  // the signing certificate's common name (or whole name), when read
};

// Checks a detached PKCS#7 signature (PEM text) over content against the
// trusted root certificates (each PEM text) at the present time, with the
// platform's maintained verifier: GnuTLS on Linux, crypt32 on Windows.
SignatureCheck CheckDetachedSignature(std::span<const std::uint8_t> content,
                                      std::string_view pkcs7Pem,
                                      const std::vector<std::string>& trustedRoots);
