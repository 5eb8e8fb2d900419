#include "common/OutsideText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at text[at] and its code point; 0 when
// the byte there starts none (overlong forms, surrogates and values above
// U+10FFFF are not valid).
std::size_t ValidSequence(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

void AppendByteEscape(std::string& out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

// Characters a terminal or a text view may act on rather than show: C1
// controls, and the line, paragraph and direction controls that can make a
// text read as something else than its bytes.
bool IsWideControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Walks the text by UTF-8 sequences: each valid sequence goes to appendValid
// with its code point, each byte that starts none is escaped.
template <typename AppendValid>
std::string Rewritten(std::string_view text, AppendValid appendValid) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = ValidSequence(text, at, c);
        if (length == 0) {
            AppendByteEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            appendValid(out, c, text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    return Rewritten(text, [](std::string& out, char32_t c, std::string_view sequence) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            AppendByteEscape(out, static_cast<unsigned char>(c));
        } else if (IsWideControl(c)) {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += sequence;
        }
    });
}

std::string ValidUtf8Text(std::string_view text) {
    return Rewritten(
        text, [](std::string& out, char32_t, std::string_view sequence) { out += sequence; });
}
