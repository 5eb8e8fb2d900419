/*
 * Builds the lock's name in one pass over the path's bytes, then shortens it if it has grown past
 * the limit.
 */
#include <cstdint>

#include "lock/DeviceLock.h"

namespace {

// Keeps file and mutex names well inside the systems' limits.
constexpr std::size_t kMaxNameLength = 160;
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string DeviceLockName(std::string_view usbPortPath) {
    std::string name;
    for (const char c : usbPortPath) {
        // A dot is kept only after another character, so ".." becomes "%2E." and no name starts
        // with a dot.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          (c == '.' && !name.empty());
        if (kept) {
            name.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            name.push_back('%');
            name.push_back(kHexDigits[byte >> 4]);
            name.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    // Escapes put two digits after '%', so a lone '%' belongs to the empty path.
    if (name.empty()) name.push_back('%');
    if (name.size() > kMaxNameLength) {
        const std::uint64_t hash = Fnv1a(usbPortPath);
        // 17 is '~' plus 16 hash digits: 143 + 17 = 160.
        name.resize(kMaxNameLength - 17);
        name.push_back('~');
        for (int shift = 60; shift >= 0; shift -= 4)
            name.push_back(kHexDigits[(hash >> shift) & 0x0F]);
    }
    return name;
}
