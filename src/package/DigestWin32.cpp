/*
 * Computes both digests through one template over CNG, which opens the named algorithm, hashes in
 * a single call and closes it.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "package/Digest.h"

namespace {

// Size must be the algorithm's digest length, as it is also the output length given to CNG.
template <std::size_t Size>
std::array<std::uint8_t, Size> Hash(LPCWSTR algorithm, std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, Size> digest{};
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0) != 0) return digest;
    // The cast only satisfies the parameter's type; the input is not written.
    BCryptHash(provider, nullptr, 0, const_cast<PUCHAR>(bytes.data()),
               static_cast<ULONG>(bytes.size()), digest.data(), static_cast<ULONG>(Size));
    BCryptCloseAlgorithmProvider(provider, 0);
    return digest;
}

}  // namespace

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
    return Hash<32>(BCRYPT_SHA256_ALGORITHM, bytes);
}

Sha1Digest Sha1(std::span<const std::uint8_t> bytes) {
    return Hash<20>(BCRYPT_SHA1_ALGORITHM, bytes);
}
