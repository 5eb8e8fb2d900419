/*
 * Turns one fault option, written as name or name=value, into settings in FaultFlags. ApplyFault
 * splits the option, finds the name in a chain of comparisons and hands most values to small
 * parsers that answer with a bool; it alone words the error text. The settings add up when it is
 * called repeatedly on the same flags.
 */
#include "FaultFlags.h"

#include <charconv>

namespace {

bool ParseCount(const std::string& text, int& value) {
    // The whole text must be a number: from_chars reports empty or overflowing input through ec,
    // and comparing ptr with end refuses trailing characters. "12" passes, while "12ms" and "-1"
    // fail.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0;
}

bool ParseAck(const std::string& text, AckFault& kind) {
    if (text == "wrong")
        kind = AckFault::Wrong;
    else if (text == "missing")
        kind = AckFault::Missing;
    else if (text == "late")
        kind = AckFault::Late;
    else
        return false;
    return true;
}

// "<kind>@<block>"
bool ParseBlockAck(const std::string& text, AckFault& kind, int& block) {
    // "late@3" gives the kind Late for block 3; both halves must parse.
    const auto at = text.find('@');
    return at != std::string::npos && ParseAck(text.substr(0, at), kind) &&
           ParseCount(text.substr(at + 1), block);
}

// "<block>@<bytes>"
bool ParseStall(const std::string& text, FaultFlags& flags) {
    // "5@100" means block 5 after 100 of its bytes.
    const auto at = text.find('@');
    return at != std::string::npos && ParseCount(text.substr(0, at), flags.stallBlock) &&
           ParseCount(text.substr(at + 1), flags.stallAfter);
}

// "<unplug|hangup>@<block|z>"
bool ParseCut(const std::string& text, FaultFlags& flags) {
    const auto at = text.find('@');
    if (at == std::string::npos) return false;
    const std::string kind = text.substr(0, at);
    const std::string point = text.substr(at + 1);
    if (kind != "unplug" && kind != "hangup") return false;
    // "z" selects the checksum command instead of a block, so "unplug@z" needs no number.
    flags.cutAtChecksum = point == "z";
    if (!flags.cutAtChecksum && !ParseCount(point, flags.cutAtBlock)) return false;
    // Clears the block that an earlier cut option may have left, so that only the checksum command
    // triggers this one.
    if (flags.cutAtChecksum) flags.cutAtBlock = -1;
    // Set last, so that a value that does not parse cannot switch on a new cut.
    flags.cut = kind == "unplug" ? CutKind::Unplug : CutKind::Hangup;
    return true;
}

// The result -1 marks a character that is no hex digit, which Unescape tests before it combines
// two of them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Consumes the character after the backslash. One without a special meaning stands for
        // itself, and so does an x that lacks two hex digits: \q gives q and \x4 gives x4.
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                 HexDigit(text[i + 2]) >= 0) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

bool ApplyFault(FaultFlags& flags, const std::string& fault, std::string& error) {
    const auto equals = fault.find('=');
    // Without an equals sign the position is npos, and substr then takes the whole text as the
    // name. Only the first equals sign splits, so a value may contain more of them.
    const std::string name = fault.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string value = hasValue ? fault.substr(equals + 1) : std::string();
    bool ok = true;
    if (name == "no-echo")
        flags.noEcho = true;
    else if (name == "wrong-echo")
        flags.wrongEcho = true;
    else if (name == "two-prompts")
        flags.twoPrompts = true;
    else if (name == "slow-bytes")
        ok = ParseCount(value, flags.slowBytesMs);
    else if (name == "ver-reply") {
        // "ver-reply=" is accepted and means an empty reply, whereas the bare name is refused.
        // That is why a separate flag records that a custom reply is set.
        ok = hasValue;
        flags.customVersionReply = true;
        flags.versionReply = Unescape(value);
    } else if (name == "rst-refused")
        flags.restartRefused = true;
    else if (name == "rst-silent")
        flags.restartSilent = true;
    else if (name == "no-bootloader")
        flags.noBootloader = true;
    else if (name == "boot-unopenable")
        ok = ParseCount(value, flags.bootUnopenableMs);
    else if (name == "hangup-ver")
        flags.hangupInVersionReply = true;
    else if (name == "hangup-block")
        ok = ParseCount(value, flags.hangupAtBlock);
    else if (name == "ack-x")
        ok = ParseAck(value, flags.eraseAck);
    else if (name == "ack-ysrc")
        ok = ParseBlockAck(value, flags.copySourceAck, flags.copySourceAckBlock);
    else if (name == "ack-ycopy")
        ok = ParseBlockAck(value, flags.copyAck, flags.copyAckBlock);
    else if (name == "z-reply") {
        ok = value == "wrong" || value == "short" || value == "missing";
        if (ok) flags.checksumReply = value;
    } else if (name == "slow-erase") {
        // Without a value, half a second longer than the updater's usual wait for the reply.
        flags.slowEraseMs = 1500;
        // An explicit 0 is refused because 0 in this field means that the fault is off.
        if (hasValue) ok = ParseCount(value, flags.slowEraseMs) && flags.slowEraseMs > 0;
    } else if (name == "no-app-return")
        flags.noApplicationReturn = true;
    else if (name == "cut")
        ok = ParseCut(value, flags);
    else if (name == "stall-block")
        ok = ParseStall(value, flags);
    else {
        // Returns here so that the text for a bad value below does not replace this one.
        error = "unknown fault " + name;
        return false;
    }
    if (!ok) error = "bad value for " + name;
    return ok;
}
