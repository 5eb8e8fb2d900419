/*
 * Turns text into 32-bit integers, and compares or upper-cases UTF-8 text one code point at a
 * time. Both text operations walk their input through one decoder, which moves the caller's index
 * past what it read and returns a byte it cannot decode as a value above the Unicode range. The
 * case mappings leave such values alone, and the encoder turns them back into the single byte.
 * Case mapping goes through the C library, so it follows the current locale.
 */
#include "common/TextConvert.h"

#include <cctype>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// Bytes that are not part of a valid UTF-8 sequence decode to values above
// the Unicode range, so they neither fold nor equal a real character.
constexpr char32_t RawByteBase = 0x110000;

// Decodes one UTF-8 sequence; invalid bytes are taken one at a time as raw
// bytes, so any byte string compares without failing.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int extra = lead >= 0xC2 && lead < 0xE0   ? 1
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xF0 && lead < 0xF5 ? 3
                                                    : 0;
    // A sequence cut off by the end of the text counts as a raw byte too, so the loop below never
    // reads past the end.
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return RawByteBase + lead;
    }
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded next
            // as a possible start of its own.
            ++i;
            return RawByteBase + lead;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp >= RawByteBase) {
        out.push_back(static_cast<char>(cp - RawByteBase));
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t FoldCase(char32_t cp) {
    // Where wchar_t has 16 bits, a code point above WCHAR_MAX would be cut to another character by
    // towlower, so it stays unfolded.
    if (cp >= RawByteBase || cp > WCHAR_MAX) return cp;
    if (cp < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
}

char32_t UpperCase(char32_t cp) {
    if (cp >= RawByteBase || cp > WCHAR_MAX) return cp;
    if (cp < 0x80) return static_cast<char32_t>(std::toupper(static_cast<int>(cp)));
    return static_cast<char32_t>(std::towupper(static_cast<wint_t>(cp)));
}

}  // namespace

std::int32_t IntFromText(std::string_view text, std::int32_t defaultValue) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-" or "0x", ends here.
    if (i >= text.size()) return defaultValue;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || digit >= base) return defaultValue;
        value = value * base + digit;
        // Hexadecimal texts may spell the full 32-bit pattern ("$FFFFFFFF" is -1).
        const std::int64_t limit =
            base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
        // Checked after each digit, so value stays within 32 bits before the next multiplication
        // and the 64-bit sum cannot overflow.
        if (value > limit) return defaultValue;
    }
    if (base == 16 && !negative)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative) value = -value;
    // A negative hexadecimal text can pass the limit above and still not fit: "-$80000000" is
    // INT32_MIN, while "-$FFFFFFFF" gives the default.
    if (value < INT32_MIN || value > INT32_MAX) return defaultValue;
    return static_cast<std::int32_t>(value);
}

bool SameText(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
    }
    // Both texts must end together; otherwise one is only a prefix of the other.
    return i == a.size() && j == b.size();
}

std::string UpperCaseText(std::string_view text) {
    std::string upper;
    upper.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        AppendCodePoint(upper, UpperCase(NextCodePoint(text, i)));
    return upper;
}
