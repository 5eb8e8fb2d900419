/*
 * Assembles a single-folder cabinet in memory, front to back. The files' bytes are first joined
 * into one stream; header, folder entry, file entries and data blocks are then appended in that
 * order. Fields that depend on later positions are written as zero and patched once known, while
 * the offsets that tests need are recorded on the way. A separate generator makes repeatable test
 * data.
 */
#include "CabinetWriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace cabinets {

void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    PutHalf(bytes, offset, static_cast<std::uint16_t>(value));
    PutHalf(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

namespace {

void AppendHalf(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    PutHalf(bytes, bytes.size() - 2, value);
}

void AppendWord(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutWord(bytes, bytes.size() - 4, value);
}

}  // namespace

// Negative window bits select raw deflate without zlib's header and trailer, as MSZIP expects
// behind its mark.
std::vector<std::uint8_t> MsZipBlock(const std::vector<std::uint8_t>& bytes,
                                     const std::vector<std::uint8_t>& history) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    if (!history.empty()) {
        // Deflate looks back at most 32 KiB, so just the history's tail is used: 40000 bytes are
        // read from 7232 on.
        const std::size_t window = std::min<std::size_t>(history.size(), 32768);
        deflateSetDictionary(&stream, history.data() + history.size() - window,
                             static_cast<uInt>(window));
    }
    std::vector<std::uint8_t> out{'C', 'K'};
    // deflateBound leaves room for the worst case, so a single Z_FINISH call can complete the
    // stream. It is asked after the stream is set up, since the bound depends on its settings.
    out.resize(2 + deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data() + 2;
    stream.avail_out = static_cast<uInt>(out.size() - 2);
    const int result = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    // Freed before the result is checked, so that the throw does not leak the stream's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

Written WriteCabinet(const std::vector<File>& files, bool compressed, std::size_t blockSize) {
    std::vector<std::uint8_t> content;
    for (const File& file : files)
        content.insert(content.end(), file.bytes.begin(), file.bytes.end());

    Written written;
    std::vector<std::uint8_t>& out = written.bytes;
    const char signature[] = "MSCF";
    out.assign(signature, signature + 4);
    AppendWord(out, 0);
    AppendWord(out, 0);  // cabinet size, set at the end
    AppendWord(out, 0);
    AppendWord(out, 0);  // first file entry, set below
    AppendWord(out, 0);
    out.push_back(3);
    out.push_back(1);
    AppendHalf(out, 1);
    AppendHalf(out, static_cast<std::uint16_t>(files.size()));
    AppendHalf(out, 0);  // flags
    AppendHalf(out, 0);
    AppendHalf(out, 0);

    written.folderEntry = out.size();
    AppendWord(out, 0);  // first data block, set below
    // Rounds up, so blockSize must not be 0: 50300 bytes in blocks of 32768 give 2, and no content
    // gives 0.
    const std::size_t blockCount = (content.size() + blockSize - 1) / blockSize;
    AppendHalf(out, static_cast<std::uint16_t>(blockCount));
    AppendHalf(out, compressed ? 1 : 0);

    PutWord(out, 16, static_cast<std::uint32_t>(out.size()));
    std::uint32_t offset = 0;
    for (const File& file : files) {
        written.fileEntries.push_back(out.size());
        AppendWord(out, static_cast<std::uint32_t>(file.bytes.size()));
        // The offset counts unpacked bytes in the joined stream, not a position in the cabinet, so
        // compression does not affect it.
        AppendWord(out, offset);
        AppendHalf(out, 0);
        AppendHalf(out, 0x5B92);
        AppendHalf(out, 0x3D81);
        AppendHalf(out, 0x20);
        out.insert(out.end(), file.name.begin(), file.name.end());
        out.push_back(0);
        offset += static_cast<std::uint32_t>(file.bytes.size());
    }

    written.firstBlock = out.size();
    PutWord(out, written.folderEntry, static_cast<std::uint32_t>(out.size()));
    for (std::size_t at = 0; at < content.size(); at += blockSize) {
        const std::vector<std::uint8_t> plain(
            content.begin() + static_cast<std::ptrdiff_t>(at),
            content.begin() +
                static_cast<std::ptrdiff_t>(std::min(content.size(), at + blockSize)));
        // Everything before this block; empty for the first one, which then gets no dictionary.
        const std::vector<std::uint8_t> history(content.begin(),
                                                content.begin() + static_cast<std::ptrdiff_t>(at));
        const std::vector<std::uint8_t> data = compressed ? MsZipBlock(plain, history) : plain;
        AppendWord(out, 0);  // no checksum
        // Both sizes are 16-bit fields, so neither the packed nor the plain block may exceed 65535
        // bytes.
        AppendHalf(out, static_cast<std::uint16_t>(data.size()));
        AppendHalf(out, static_cast<std::uint16_t>(plain.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    // Has to come last, when the final size is known.
    PutWord(out, 8, static_cast<std::uint32_t>(out.size()));
    return written;
}

std::vector<std::uint8_t> Patterned(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // Xorshift never leaves zero, so the low bit is forced on. Seeds 4 and 5 therefore give the
    // same bytes.
    std::uint32_t state = seed | 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 64 == 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
        }
        // Cycles through the state's four bytes and adds 0 to 6, so a 64-byte run repeats after 28
        // bytes, which gives deflate matches to find.
        bytes[i] = static_cast<std::uint8_t>((state >> (i % 4 * 8)) + i % 7);
    }
    return bytes;
}

}  // namespace cabinets
