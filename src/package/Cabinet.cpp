/*
 * Reads a cabinet in two stages: the first turns its header, folder records and file entries into
 * a checked directory, the second decodes the folders' data blocks and cuts the files out of them.
 * Both read through a bounds-aware cursor and stop at the first fault, which they return as a
 * fault code with a message for the user. The second stage leans on the limits the first has
 * enforced, such as valid folder numbers and sums that cannot overflow, so it must be given a
 * directory that was read without a problem from the same bytes.
 */
#include "package/Cabinet.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "package/Inflate.h"

namespace {

// Little-endian reads at an offset, each checked against the end of bytes.
class Cursor {
  public:
    Cursor(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // Skip may leave the position past the end, so that is tested first: the unsigned subtraction
    // would otherwise wrap to a huge count. Subtracting, rather than adding count to the position,
    // also keeps a large count from overflowing.
    bool Has(std::size_t count) const {
        return at_ <= bytes_.size() && bytes_.size() - at_ >= count;
    }
    std::size_t At() const { return at_; }
    void Skip(std::size_t count) { at_ += count; }

    // The fixed-size reads do not look at the end themselves; the caller asks Has for the whole
    // record before the first of them.
    std::uint8_t U8() { return bytes_[at_++]; }
    std::uint16_t U16() {
        const std::uint16_t value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::uint32_t U32() {
        // The low half is read in a statement of its own because each U16 moves the position, and
        // the two operands of one '|' could be evaluated in either order.
        const std::uint32_t value = static_cast<std::uint32_t>(U16());
        return value | static_cast<std::uint32_t>(U16()) << 16;
    }
    // A NUL-terminated text of at most longest bytes.
    std::optional<std::string> Text(std::size_t longest) {
        // The terminator may stand as far as longest bytes in, so with 255 a name of 255 bytes
        // plus its NUL still passes. On failure the position stays where it was.
        for (std::size_t end = at_; end < bytes_.size() && end - at_ <= longest; ++end) {
            if (bytes_[end] != 0) continue;
            std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), end - at_);
            at_ = end + 1;
            return text;
        }
        return std::nullopt;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
};

// Sizes of the fixed part of each record on disk; the header's optional reserve, a folder's
// reserve and a file entry's name come on top.
constexpr std::size_t HeaderSize = 36;
constexpr std::size_t FolderSize = 8;
constexpr std::size_t FileEntrySize = 16;
constexpr std::size_t DataBlockSize = 8;
constexpr std::size_t LongestName = 255;
constexpr std::uint32_t LargestBlock = 32768;

constexpr std::uint16_t FlagPreviousCabinet = 0x0001;
constexpr std::uint16_t FlagNextCabinet = 0x0002;
constexpr std::uint16_t FlagReservePresent = 0x0004;

PackageProblem Problem(PackageFault fault, std::string message) {
    return PackageProblem{fault, std::move(message)};
}

// Starts from a fresh directory, so folders and entries read before the fault are never handed to
// the caller.
CabinetDirectory Refused(PackageFault fault, std::string message) {
    CabinetDirectory directory;
    directory.problem = Problem(fault, std::move(message));
    return directory;
}

// For messages: control bytes are written out, ESC as \x1B for example, so that a hostile name
// cannot drive the terminal that shows it. Bytes from 0x80 up pass unchanged.
std::string Quoted(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char Digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += Digits[byte >> 4];
            text += Digits[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// A name that stays inside the package wherever it would be unpacked: no
// folder, no drive, no "." or "..", nothing a terminal would act on.
bool PlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // would be refused as a control byte.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

CabinetDirectory ReadCabinetDirectory(std::span<const std::uint8_t> bytes) {
    Cursor header(bytes, 0);
    // This one check covers all the reads down to the set id and index, which add up to exactly 36
    // bytes.
    if (!header.Has(HeaderSize))
        return Refused(PackageFault::NotCabinet,
                       "The file is not a cabinet (.cab): it is too short for a cabinet's header.");
    if (bytes[0] != 'M' || bytes[1] != 'S' || bytes[2] != 'C' || bytes[3] != 'F')
        return Refused(PackageFault::NotCabinet,
                       "The file is not a cabinet (.cab): it does not begin with \"MSCF\".");
    header.Skip(8);
    const std::uint32_t cabinetSize = header.U32();
    header.Skip(4);
    const std::uint32_t firstEntry = header.U32();
    header.Skip(4);
    const std::uint8_t minor = header.U8();
    const std::uint8_t major = header.U8();
    const std::uint16_t folderCount = header.U16();
    const std::uint16_t fileCount = header.U16();
    const std::uint16_t flags = header.U16();
    header.Skip(4);  // set id and index in the set

    if (major != 1 || minor != 3)
        return Refused(PackageFault::NotCabinet, "The cabinet's format version is " +
                                                     std::to_string(major) + "." +
                                                     std::to_string(minor) + ", not 1.3.");
    if (flags & (FlagPreviousCabinet | FlagNextCabinet))
        return Refused(PackageFault::NotCabinet,
                       "The cabinet is one part of a set spread over several files; a package "
                       "is a single cabinet.");
    // Later reads take bytes.first(cabinetSize), which is valid only when the claimed size fits
    // the file. A file longer than the claim is accepted.
    if (cabinetSize > bytes.size())
        return Refused(PackageFault::OutsideFile,
                       "The cabinet says it is " + std::to_string(cabinetSize) +
                           " bytes long, but the file has only " + std::to_string(bytes.size()) +
                           ": it is cut short.");
    if (folderCount == 0 || folderCount > MostCabinetFolders || fileCount == 0 ||
        fileCount > MostCabinetFiles)
        return Refused(PackageFault::Contents,
                       "The cabinet lists " + std::to_string(fileCount) + " files in " +
                           std::to_string(folderCount) + " folders; a package holds 1 to " +
                           std::to_string(MostCabinetFiles) + " files in 1 to " +
                           std::to_string(MostCabinetFolders) + " folders.");

    std::size_t folderReserve = 0;
    // The reserve's own sizes come first: two bytes for the header's, one for each folder's, one
    // for each data block's. A folder's reserve follows its 8-byte record and has to be stepped
    // over to reach the next.
    if (flags & FlagReservePresent) {
        if (!header.Has(4))
            return Refused(PackageFault::OutsideFile, "The cabinet's header is cut short.");
        const std::uint16_t headerReserve = header.U16();
        folderReserve = header.U8();
        header.Skip(1);  // the data blocks' reserve, which no writer of packages uses
        if (!header.Has(headerReserve))
            return Refused(PackageFault::OutsideFile, "The cabinet's header is cut short.");
        header.Skip(headerReserve);
    }

    CabinetDirectory directory;
    // From here the claimed size is the limit, not the file's. If the header or its reserve
    // already runs past it, the first Has fails, so no separate check is needed.
    Cursor folders(bytes.first(cabinetSize), header.At());
    for (std::uint16_t i = 0; i < folderCount; ++i) {
        if (!folders.Has(FolderSize + folderReserve))
            return Refused(PackageFault::OutsideFile, "The cabinet's folder " +
                                                          std::to_string(i + 1) +
                                                          " lies past the end of the file.");
        CabinetFolder folder;
        folder.firstBlock = folders.U32();
        folder.blockCount = folders.U16();
        const std::uint16_t compression = folders.U16();
        folders.Skip(folderReserve);
        // Only the low four bits name the method; the rest are parameters of it. A value of
        // 0x1503, for example, is type 3 and is refused.
        if ((compression & 0x000F) == 0)
            folder.compression = CabinetCompression::Stored;
        else if ((compression & 0x000F) == 1)
            folder.compression = CabinetCompression::MsZip;
        else
            return Refused(PackageFault::Compression,
                           "The cabinet's folder " + std::to_string(i + 1) +
                               " is compressed with a method other than MSZIP (type " +
                               std::to_string(compression & 0x000F) +
                               "); packages are stored or MSZIP-compressed.");
        // Only the start can be checked here, as the blocks' lengths stand in their own headers;
        // extraction checks each block when it gets there.
        if (folder.firstBlock >= cabinetSize)
            return Refused(PackageFault::OutsideFile, "The cabinet's folder " +
                                                          std::to_string(i + 1) +
                                                          " starts past the end of the file.");
        directory.folders.push_back(folder);
    }

    // The entries have an offset of their own in the header and need not follow the folders, hence
    // a second cursor. An offset past the end fails the first Has.
    Cursor files(bytes.first(cabinetSize), firstEntry);
    for (std::uint16_t i = 0; i < fileCount; ++i) {
        if (!files.Has(FileEntrySize))
            return Refused(PackageFault::OutsideFile, "The cabinet's file entry " +
                                                          std::to_string(i + 1) +
                                                          " lies past the end of the file.");
        CabinetEntry entry;
        entry.size = files.U32();
        entry.folderOffset = files.U32();
        entry.folder = files.U16();
        files.Skip(6);  // date, time and attributes
        std::optional<std::string> name = files.Text(LongestName);
        if (!name)
            return Refused(PackageFault::OutsideFile,
                           "The cabinet's file entry " + std::to_string(i + 1) +
                               " has a name that does not end inside the file.");
        entry.name = std::move(*name);
        if (!PlainName(entry.name))
            return Refused(PackageFault::UnsafeName,
                           "The cabinet holds a file named " + Quoted(entry.name) +
                               ", which names a folder or a place outside the package; a "
                               "package's files have plain names.");
        // Files continued from or into another cabinet carry folder numbers from 0xFFFD up, which
        // this test catches too, since the folder count is at most 16. Extraction uses the number
        // as an index without checking it again.
        if (entry.folder >= folderCount)
            return Refused(PackageFault::NotCabinet,
                           "The cabinet's file " + Quoted(entry.name) +
                               " belongs to a folder the cabinet does not have, or continues "
                               "in another cabinet.");
        // The size is tested first so that the subtraction cannot wrap. Adding instead would let
        // size 1 at offset 0xFFFFFFFF wrap to 0 and pass; here that offset is compared with
        // 67108863 and refused. Extraction can then add the two in 32 bits.
        if (entry.size > LargestCabinetContent ||
            entry.folderOffset > LargestCabinetContent - entry.size)
            return Refused(PackageFault::TooLarge,
                           "The cabinet's file " + Quoted(entry.name) + " claims " +
                               std::to_string(entry.size) + " bytes at " +
                               std::to_string(entry.folderOffset) +
                               " in its folder, more than any package may hold (" +
                               std::to_string(LargestCabinetContent) + " bytes).");
        // Names are compared byte for byte, and the limit of 64 files keeps this scan of all
        // earlier entries cheap.
        for (const CabinetEntry& earlier : directory.entries)
            if (earlier.name == entry.name)
                return Refused(PackageFault::Contents,
                               "The cabinet holds two files named " + Quoted(entry.name) + ".");
        directory.entries.push_back(std::move(entry));
    }
    return directory;
}

CabinetFiles ExtractCabinetFiles(const CabinetDirectory& directory,
                                 std::span<const std::uint8_t> bytes) {
    CabinetFiles result;
    // One buffer per folder, at the folder's index, because several files may share a folder and
    // are copied out of it at the end.
    std::vector<std::vector<std::uint8_t>> decoded(directory.folders.size());
    for (std::size_t f = 0; f < directory.folders.size(); ++f) {
        const CabinetFolder& folder = directory.folders[f];
        // The furthest end of any file in this folder: files of 100 bytes at 0 and 50 bytes at 100
        // give 150. A folder without files stays at 0 and none of its blocks is read.
        std::uint32_t needed = 0;
        for (const CabinetEntry& entry : directory.entries)
            if (entry.folder == f) needed = std::max(needed, entry.folderOffset + entry.size);

        std::vector<std::uint8_t>& out = decoded[f];
        Cursor block(bytes, folder.firstBlock);
        // Whole blocks are decoded, so out may end up longer than needed: with stored blocks of
        // 32768 bytes, a need of 40000 takes two blocks and leaves 65536.
        for (std::uint16_t b = 0; b < folder.blockCount && out.size() < needed; ++b) {
            const std::string where = "The cabinet's folder " + std::to_string(f + 1) +
                                      ", data block " + std::to_string(b + 1);
            if (!block.Has(DataBlockSize)) {
                result.problem =
                    Problem(PackageFault::OutsideFile, where + " lies past the end of the file.");
                return result;
            }
            block.Skip(4);  // checksum: the package's signatures cover the decoded bytes
            const std::uint16_t stored = block.U16();
            const std::uint16_t expanded = block.U16();
            if (!block.Has(stored)) {
                result.problem = Problem(PackageFault::OutsideFile,
                                         where + " reaches past the end of the file.");
                return result;
            }
            // Taken before the Skip, while the position is still at the block's data; the check
            // above keeps the subspan in range.
            const auto data = bytes.subspan(block.At(), stored);
            block.Skip(stored);
            if (expanded > LargestBlock) {
                result.problem = Problem(PackageFault::Compression,
                                         where + " claims " + std::to_string(expanded) +
                                             " bytes; a block holds at most 32768.");
                return result;
            }
            // MSZIP data may refer back to what earlier blocks of the folder expanded to, so the
            // blocks are decoded in order and InflateMsZipBlock gets the folder's whole output,
            // not an empty buffer.
            if (folder.compression == CabinetCompression::Stored) {
                if (stored != expanded) {
                    result.problem =
                        Problem(PackageFault::Compression,
                                where + " is stored but claims a different size when expanded.");
                    return result;
                }
                out.insert(out.end(), data.begin(), data.end());
            } else if (!InflateMsZipBlock(data, expanded, out)) {
                result.problem = Problem(PackageFault::Compression,
                                         where + " is not MSZIP data that expands to the " +
                                             std::to_string(expanded) + " bytes it claims.");
                return result;
            }
        }
        // Reached when the folder's blocks run out too early; without this, the copies below would
        // read past the end of out.
        if (out.size() < needed) {
            result.problem = Problem(PackageFault::OutsideFile,
                                     "The cabinet's folder " + std::to_string(f + 1) + " holds " +
                                         std::to_string(out.size()) + " bytes, fewer than the " +
                                         std::to_string(needed) + " its files claim.");
            return result;
        }
    }
    // Runs only once every folder has decoded, so a failure returns no files at all. An entry of
    // size 0 gives an empty file, which keeps the result in step with the entries.
    for (const CabinetEntry& entry : directory.entries) {
        const auto& out = decoded[entry.folder];
        result.files.emplace_back(out.begin() + entry.folderOffset,
                                  out.begin() + entry.folderOffset + entry.size);
    }
    return result;
}
