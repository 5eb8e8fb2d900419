#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/PackageFault.h"

// A cabinet's files as its directory lists them, before anything is decoded.
struct CabinetEntry {
    std::string name;  // as stored (UTF-8 or the cabinet's code page), checked to be a plain name
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0;  // where the file starts in its folder's decoded bytes
    std::uint16_t folder = 0;
};

enum class CabinetCompression { Stored, MsZip };

struct CabinetFolder {
    std::uint32_t firstBlock = 0;  // offset of the folder's first data block in the file
    std::uint16_t blockCount = 0;
    CabinetCompression compression = CabinetCompression::Stored;
};

struct CabinetDirectory {
    PackageProblem problem;
    std::vector<CabinetFolder> folders;
    std::vector<CabinetEntry> entries;
};

// No package needs more: it is far beyond a firmware image, its metainfo and
// its signatures, and small enough to hold in memory on any machine.
inline constexpr std::uint32_t LargestCabinetContent = 64u * 1024 * 1024;
inline constexpr std::size_t MostCabinetFiles = 64;
inline constexpr std::size_t MostCabinetFolders = 16;

// Reads a single-volume cabinet's header, folders and file entries, checking
// that each lies inside bytes, that each name is a plain file name, and that
// each file's claimed size and place are within LargestCabinetContent.
CabinetDirectory ReadCabinetDirectory(std::span<const std::uint8_t> bytes);

// The decoded bytes of every entry of directory (read from bytes), in the
// entries' order. Each folder is decoded once, only as far as its files reach,
// and must decode to at least the bytes its files claim.
struct CabinetFiles {
    PackageProblem problem;
    std::vector<std::vector<std::uint8_t>> files;
};
CabinetFiles ExtractCabinetFiles(const CabinetDirectory& directory,
                                 std::span<const std::uint8_t> bytes);
