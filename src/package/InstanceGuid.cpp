/*
 * Derives a repeatable GUID from an instance id: SHA-1 over the namespace and the id's text, with
 * the version and variant bits then forced in.
 */
#include "package/InstanceGuid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "package/Digest.h"

std::string InstanceIdGuid(std::string_view instanceId) {
    // The DNS namespace, 6ba7b810-9dad-11d1-80b4-00c04fd430c8, in network order.
    static constexpr std::uint8_t DnsNamespace[] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                    0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::vector<std::uint8_t> named(std::begin(DnsNamespace), std::end(DnsNamespace));
    // The id is hashed byte for byte, so a difference in case alone gives another GUID.
    named.insert(named.end(), instanceId.begin(), instanceId.end());
    const Sha1Digest digest = Sha1(named);
    std::uint8_t uuid[16];
    // SHA-1 yields 20 bytes; the last 4 are dropped.
    std::copy_n(digest.begin(), 16, uuid);
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = HexText(uuid);
    // Splits the 32 digits into 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}
