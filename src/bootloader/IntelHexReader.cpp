/*
 * Parses Intel HEX text line by line into data segments that rise in address, stopping at the
 * first fault. Read splits the lines and watches for the end record, ReadRecord decodes and
 * verifies one line and acts on its type, and AddData checks order and size before it appends. The
 * address base, the extent of the last data record and the line of the end record carry over from
 * line to line, so one reader serves one file.
 */
#include "bootloader/IntelHexReader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

enum RecordType : std::uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string LineName(std::size_t line) {
    return "line " + std::to_string(line);
}

std::string Byte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// The record's bytes after the colon, or nullopt when they are not pairs of
// hexadecimal digits.
std::optional<std::vector<std::uint8_t>> DecodeRecord(std::string_view digits) {
    // No digits at all pass as zero bytes; ReadRecord's length check refuses them.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(digits[2 * i]);
        const int low = HexDigit(digits[2 * i + 1]);
        // HexDigit's -1 must be caught before the two halves are combined, as it would set all the
        // bits.
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::string_view TrimEnd(std::string_view line) {
    // Lines are split at '\n', so the '\r' of a CRLF ending is still there. Leading blanks stay
    // and make the record fail the ':' test.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

class HexReader {
  public:
    HexReadResult Read(std::string_view text) {
        // Lines count from 1, blank ones included, which leaves 0 free to mean "none yet" in
        // endLine_ and previousLine_.
        std::size_t line = 0;
        while (!text.empty()) {
            const std::size_t newline = text.find('\n');
            // Without a newline find gives npos and substr takes the rest, so a last line without
            // a line break is still read.
            const std::string_view raw = text.substr(0, newline);
            text =
                newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
            ++line;
            const std::string_view record = TrimEnd(raw);
            if (record.empty()) continue;
            if (endLine_ != 0) {
                Fail(ImageFault::HexEnd, LineName(line) +
                                             ": a record follows the end-of-file record (" +
                                             LineName(endLine_) + ").");
                // A member is not moved implicitly on return; without std::move all segments would
                // be copied. The reader is spent afterwards.
                return std::move(result_);
            }
            if (!ReadRecord(record, line)) return std::move(result_);
        }
        if (endLine_ == 0)
            Fail(ImageFault::HexEnd,
                 "The file ends without an end-of-file record (:00000001FF); it may be cut "
                 "short.");
        return std::move(result_);
    }

  private:
    // Drops the segments gathered so far, so that a refused file yields no partial data. It
    // returns false so that a check can end with "return Fail(...)".
    bool Fail(ImageFault fault, std::string message) {
        result_.problem = ImageProblem{fault, std::move(message)};
        result_.segments.clear();
        return false;
    }

    bool ReadRecord(std::string_view record, std::size_t line) {
        if (record.front() != ':') {
            return Fail(ImageFault::HexSyntax, LineName(line) + " does not start with ':'.");
        }
        const auto bytes = DecodeRecord(record.substr(1));
        if (!bytes) {
            return Fail(
                ImageFault::HexSyntax,
                LineName(line) + " is not a sequence of hexadecimal digit pairs after the ':'.");
        }
        // Count, two address bytes, type and checksum make 5 bytes besides the data:
        // :02200000AABB79 holds 7, which is 5 + 2. The first test also guards the read of byte 0
        // for a lone ':'. From here on the fixed indexes and the data span stay inside the record.
        if (bytes->size() < 5 || bytes->size() != 5u + (*bytes)[0]) {
            return Fail(ImageFault::HexSyntax,
                        LineName(line) + ": the record's length does not match its byte count.");
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < bytes->size(); ++i) sum += (*bytes)[i];
        // The checksum is the two's complement of the sum's low byte: 02 20 00 00 AA BB add up to
        // 0x187, and 0x100 - 0x87 is 0x79. The outer mask turns 0x100 into 0 when the low byte is
        // 0.
        const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
        if (bytes->back() != expected) {
            return Fail(ImageFault::HexChecksum, LineName(line) + ": checksum " +
                                                     Byte(bytes->back()) + ", expected " +
                                                     Byte(expected) + ".");
        }
        const std::size_t length = (*bytes)[0];
        const std::uint32_t offset = static_cast<std::uint32_t>((*bytes)[1]) << 8 | (*bytes)[2];
        const std::uint8_t type = (*bytes)[3];
        const std::span<const std::uint8_t> data(bytes->data() + 4, length);
        switch (type) {
            case Data:
                return AddData(base_ + offset, data, line);
            case EndOfFile:
                endLine_ = line;
                return true;
            case ExtendedSegmentAddress:
            case ExtendedLinearAddress:
                if (length != 2) {
                    return Fail(ImageFault::HexSyntax,
                                LineName(line) + ": an address record must carry 2 bytes.");
                }
                // A linear record gives the upper 16 bits, a segment record a multiple of 16: 00
                // 01 in the first and 10 00 in the second both set the base to 0x10000. It
                // replaces the former base and holds until the next address record. Widening
                // before the shift keeps large values out of a signed int.
                base_ = static_cast<std::uint64_t>(data[0] << 8 | data[1])
                        << (type == ExtendedLinearAddress ? 16 : 4);
                return true;
            case StartSegmentAddress:
            case StartLinearAddress:
                // The start address is the vector table's business here.
                return true;
            default:
                return Fail(ImageFault::HexSyntax,
                            LineName(line) + ": unknown record type " + Byte(type) + ".");
        }
    }

    bool AddData(std::uint64_t address, std::span<const std::uint8_t> data, std::size_t line) {
        // Leaves the previous record's extent as it is, so a record without data takes no part in
        // the order and overlap checks.
        if (data.empty()) return true;
        // Comparing with the last record is enough, because accepted records start at or after the
        // end of the one before. After data at 0x2000 to 0x200F, 0x1FF0 is an order fault, 0x2008
        // an overlap, and 0x2010 joins on.
        if (previousLine_ != 0 && address < previousStart_) {
            return Fail(ImageFault::HexOrder,
                        LineName(line) + ": data at " + HexAddress(address) +
                            " comes after data at " + HexAddress(previousStart_) + " (" +
                            LineName(previousLine_) + "); records must rise in address.");
        }
        if (previousLine_ != 0 && address < previousEnd_) {
            return Fail(ImageFault::HexOverlap,
                        LineName(line) + ": data at " + HexAddress(address) +
                            " overlaps the record at " + HexAddress(previousStart_) + " to " +
                            HexAddress(previousEnd_ - 1) + " (" + LineName(previousLine_) + ").");
        }
        // Counts data bytes without the gaps, and is tested before the insert, which bounds the
        // memory a long file can take. The extent with gaps is checked by LayOutSegments.
        loaded_ += data.size();
        if (loaded_ > ApplicationAreaSize)
            return Fail(ImageFault::TooLarge, "The file holds more than the " +
                                                  std::to_string(ApplicationAreaSize) +
                                                  " bytes of the device's application area.");
        auto& segments = result_.segments;
        // A record that begins where the last one ended extends that segment, which keeps its
        // first line as origin; a gap starts a new one.
        if (segments.empty() || address != previousEnd_)
            segments.push_back(LoadSegment{address, {}, LineName(line)});
        segments.back().bytes.insert(segments.back().bytes.end(), data.begin(), data.end());
        previousStart_ = address;
        previousEnd_ = address + data.size();
        previousLine_ = line;
        return true;
    }

    HexReadResult result_;
    std::uint64_t base_ = 0;
    std::uint64_t previousStart_ = 0;
    std::uint64_t previousEnd_ = 0;
    std::size_t previousLine_ = 0;
    std::size_t endLine_ = 0;
    std::uint64_t loaded_ = 0;
};

}  // namespace

HexReadResult ReadIntelHex(std::span<const std::uint8_t> text) {
    // A new reader for each call starts with base 0 and no previous record. The view is needed
    // during the call alone, since the data is copied into the segments.
    return HexReader().Read(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
