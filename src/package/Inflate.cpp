/*
 * Decodes two compressed forms with zlib: MSZIP blocks, each in a single call to an exact size,
 * and gzip streams, in chunks up to a limit. Both use a stream object whose destructor releases
 * zlib's state on each return path. Both also leave zlib room for one byte beyond what is allowed,
 * so that excess output shows itself.
 */
#include "package/Inflate.h"

#include <zlib.h>

#include <algorithm>

namespace {

// A zlib inflate stream that is always ended.
class InflateStream {
  public:
    explicit InflateStream(int windowBits) { ready_ = inflateInit2(&stream_, windowBits) == Z_OK; }
    ~InflateStream() {
        if (ready_) inflateEnd(&stream_);
    }
    // A copy would lead two destructors to end the same zlib state.
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool Ready() const { return ready_; }
    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

// The window deflate may refer back into.
constexpr std::size_t DeflateWindow = 32768;

}  // namespace

bool InflateMsZipBlock(std::span<const std::uint8_t> block, std::size_t expandedSize,
                       std::vector<std::uint8_t>& out) {
    if (block.size() < 2 || block[0] != 'C' || block[1] != 'K') return false;
    // Negative window bits select raw deflate, which has no zlib header or checksum.
    InflateStream inflate(-MAX_WBITS);
    if (!inflate.Ready()) return false;
    z_stream& stream = inflate.Stream();
    if (!out.empty()) {
        // Earlier output serves as the dictionary, at most its last 32768 bytes: with 40000 bytes
        // in out, it starts at 7232.
        const std::size_t history = std::min(out.size(), DeflateWindow);
        if (inflateSetDictionary(&stream, out.data() + out.size() - history,
                                 static_cast<uInt>(history)) != Z_OK)
            return false;
    }
    const std::size_t start = out.size();
    // One byte more than expected, so that a block expanding further is seen.
    out.resize(start + expandedSize + 1);
    stream.next_in = const_cast<Bytef*>(block.data() + 2);
    stream.avail_in = static_cast<uInt>(block.size() - 2);
    stream.next_out = out.data() + start;
    stream.avail_out = static_cast<uInt>(expandedSize + 1);
    const int result = ::inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 1;
    // On failure out returns to its former length, so the caller keeps the blocks decoded before.
    out.resize(whole ? start + expandedSize : start);
    return whole;
}

std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> stream,
                                                std::size_t largest) {
    InflateStream inflate(16 + MAX_WBITS);
    if (!inflate.Ready()) return std::nullopt;
    z_stream& z = inflate.Stream();
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    for (;;) {
        const std::size_t done = out.size();
        // Cannot wrap, because done is at most largest whenever the loop comes round. With largest
        // at 100000 and a full first chunk, the rooms are 65536 and then 34465.
        const std::size_t room = std::min<std::size_t>(largest + 1 - done, 65536);
        out.resize(done + room);
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(room);
        const int result = ::inflate(&z, Z_NO_FLUSH);
        out.resize(done + room - z.avail_out);
        if (out.size() > largest) return std::nullopt;
        // Bytes left over after the gzip trailer make the whole stream invalid.
        if (result == Z_STREAM_END)
            return z.avail_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        if (result != Z_OK) return std::nullopt;
        if (z.avail_in == 0 && z.avail_out != 0) return std::nullopt;  // cut short
    }
}
