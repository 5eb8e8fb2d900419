// The cabinet reader: what gcab makes, stored and compressed, reads back to
// the same bytes; hostile cabinets are refused with their own fault before
// anything is decoded past a bound.
#include <gtest/gtest.h>

#include <functional>

#include "CabinetWriter.h"
#include "Workshop.h"
#include "package/Cabinet.h"

namespace {

// Outcome of both reading stages in one value, so that tests can check the fault and the files
// together.
struct Extracted {
    PackageProblem problem;
    std::vector<CabinetEntry> entries;
    std::vector<std::vector<std::uint8_t>> files;
};

// Runs the directory stage first and stops there on a fault, returning no entries and no files.
// Otherwise the problem is that of the extraction, and the entries are kept even when extraction
// fails.
Extracted Extract(const std::vector<std::uint8_t>& bytes) {
    const CabinetDirectory directory = ReadCabinetDirectory(bytes);
    if (!directory.problem.Ok()) return {directory.problem, {}, {}};
    CabinetFiles files = ExtractCabinetFiles(directory, bytes);
    return {files.problem, directory.entries, std::move(files.files)};
}

// Workshop supplies the fixture, so the parameter, gcab's options, comes in through
// WithParamInterface rather than TestWithParam.
class CabinetMadeByGcab : public Workshop, public testing::WithParamInterface<const char*> {};

TEST_P(CabinetMadeByGcab, ReadsBackEveryFile) {
    // Large enough for several blocks, so that compressed blocks refer back.
    const std::vector<std::uint8_t> payload = cabinets::Patterned(100000, 7);
    const std::string metainfo = "<component type=\"firmware\"/>\n";
    Write("firmware.bin", payload);
    WriteText("board.metainfo.xml", metainfo);
    WriteText("firmware.jcat", "{}");
    Run(std::string("gcab ") + GetParam() +
        " package.cab firmware.bin board.metainfo.xml firmware.jcat");

    // The entries are expected in the order of gcab's command line, which lets names and contents
    // be compared by index.
    const Extracted read = Extract(Read("package.cab"));
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].name, "firmware.bin");
    EXPECT_EQ(read.entries[1].name, "board.metainfo.xml");
    EXPECT_EQ(read.entries[2].name, "firmware.jcat");
    EXPECT_EQ(read.files[0], payload);
    EXPECT_EQ(read.files[1], std::vector<std::uint8_t>(metainfo.begin(), metainfo.end()));
    EXPECT_EQ(read.files[2], std::vector<std::uint8_t>({'{', '}'}));
}

INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, CabinetMadeByGcab, testing::Values("-c", "-c -z"));

TEST(Cabinet, MsZipBlocksReferringToEarlierBlocksReadBack) {
    // Each block is compressed with the blocks before it as its dictionary,
    // as cabinet writers may do; small blocks make many of them.
    const std::vector<std::uint8_t> payload = cabinets::Patterned(20000, 3);
    // 20000 bytes in blocks of 4096 make five blocks, the last holding 3616 bytes.
    const auto written = cabinets::WriteCabinet({{"firmware.bin", payload}}, true, 4096);
    const Extracted read = Extract(written.bytes);
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    EXPECT_EQ(read.files.at(0), payload);
}

// One way to spoil a good cabinet and the refusal it must cause. The message is a fragment to look
// for, not the whole text.
struct HostileCabinet {
    const char* name;
    std::function<void(cabinets::Written&)> spoil;
    PackageFault fault;
    const char* message;
};

// Rows edit a freshly written cabinet of two files through the offsets recorded by the writer. A
// row should break one rule and leave the earlier checks satisfied, or another fault is reported
// first.
std::vector<HostileCabinet> HostileCabinets() {
    using cabinets::PutHalf;
    using cabinets::PutWord;
    // Literal offsets are header fields: 8 is the cabinet size, 16 the first file entry, 25 the
    // major version, 28 the file count and 30 the flags. In a file entry, +0 is the size, +4 the
    // offset in the unpacked data, +8 the folder and +16 the name. In a block, +4 is the packed
    // size, +6 the unpacked size and +8 the data.
    return {
        {"NotACabinet", [](auto& c) { c.bytes[0] = 'P'; }, PackageFault::NotCabinet,
         "does not begin with \"MSCF\""},
        {"CutShort", [](auto& c) { c.bytes.resize(c.bytes.size() - 10); },
         PackageFault::OutsideFile, "it is cut short"},
        {"HeaderOnly", [](auto& c) { c.bytes.resize(20); }, PackageFault::NotCabinet,
         "too short for a cabinet's header"},
        {"AnotherFormatVersion", [](auto& c) { c.bytes[25] = 2; }, PackageFault::NotCabinet,
         "not 1.3"},
        {"PartOfASet", [](auto& c) { PutHalf(c.bytes, 30, 2); }, PackageFault::NotCabinet,
         "several files"},
        {"NoFiles", [](auto& c) { PutHalf(c.bytes, 28, 0); }, PackageFault::Contents,
         "lists 0 files"},
        {"FolderStartsPastTheEnd",
         [](auto& c) {
             // An offset equal to the size is the first one outside the file.
             PutWord(c.bytes, c.folderEntry, static_cast<std::uint32_t>(c.bytes.size()));
         },
         PackageFault::OutsideFile, "starts past the end"},
        {"FileEntriesPastTheEnd",
         [](auto& c) { PutWord(c.bytes, 16, static_cast<std::uint32_t>(c.bytes.size() - 4)); },
         PackageFault::OutsideFile, "lies past the end"},
        {"LzxCompression", [](auto& c) { PutHalf(c.bytes, c.folderEntry + 6, 0x1503); },
         PackageFault::Compression, "other than MSZIP"},
        {"ParentFolderName",
         [](auto& c) { std::copy_n("../f.bin", 9, c.bytes.begin() + c.fileEntries[0] + 16); },
         PackageFault::UnsafeName, "\"../f.bin\""},
        {"AbsoluteName",
         [](auto& c) { std::copy_n("/etc/fx", 8, c.bytes.begin() + c.fileEntries[0] + 16); },
         PackageFault::UnsafeName, "\"/etc/fx\""},
        {"DriveName",
         [](auto& c) { std::copy_n("C:\\f.bin", 8, c.bytes.begin() + c.fileEntries[0] + 16); },
         PackageFault::UnsafeName, "names a folder or a place outside"},
        {"EscapeInName", [](auto& c) { c.bytes[c.fileEntries[0] + 17] = 0x1B; },
         PackageFault::UnsafeName, "\"f\\x1Brmware.bin\""},
        {"NameRunsOffTheEnd",
         [](auto& c) {
             // Keeps the second entry's 16 fixed bytes and two letters of its name, with no
             // terminating zero.
             c.bytes.resize(c.fileEntries[1] + 18);
             // The size field must match the shortened file, or the cabinet would be refused as
             // cut short, before its names matter.
             PutWord(c.bytes, 8, static_cast<std::uint32_t>(c.bytes.size()));
             // The data blocks were cut away too, so the folder is pointed back inside the file to
             // keep its start from being the fault.
             PutWord(c.bytes, c.folderEntry, static_cast<std::uint32_t>(c.fileEntries[0]));
         },
         PackageFault::OutsideFile, "does not end inside the file"},
        {"FileClaims4GB", [](auto& c) { PutWord(c.bytes, c.fileEntries[0], 0xFFFFFFFF); },
         PackageFault::TooLarge, "claims 4294967295 bytes"},
        {"FileOffsetWrapsAround",
         [](auto& c) { PutWord(c.bytes, c.fileEntries[1] + 4, 0xFFFFFF00); },
         PackageFault::TooLarge, "more than any package may hold"},
        {"FileInAMissingFolder", [](auto& c) { PutHalf(c.bytes, c.fileEntries[1] + 8, 0xFFFD); },
         PackageFault::NotCabinet, "folder the cabinet does not have"},
        {"SameNameTwice", [](auto& c) { c.bytes[c.fileEntries[1] + 16 + 11] = 'n'; },
         PackageFault::Contents, "two files named \"firmware.bin\""},
        {"FilesClaimMoreThanTheBlocksHold",
         [](auto& c) { PutWord(c.bytes, c.fileEntries[1], 300000); }, PackageFault::OutsideFile,
         "fewer than the"},
        {"BlockPastTheEnd", [](auto& c) { PutHalf(c.bytes, c.firstBlock + 4, 0xFFFF); },
         PackageFault::OutsideFile, "reaches past the end of the file"},
        {"BlockClaimsMoreThanABlockHolds",
         [](auto& c) { PutHalf(c.bytes, c.firstBlock + 6, 40000); }, PackageFault::Compression,
         "claims 40000 bytes"},
        {"BlockExpandsPastItsClaim", [](auto& c) { PutHalf(c.bytes, c.firstBlock + 6, 1000); },
         PackageFault::Compression, "expands to the 1000 bytes it claims"},
        {"BlockWithoutItsMark", [](auto& c) { c.bytes[c.firstBlock + 8] = 'X'; },
         PackageFault::Compression, "not MSZIP data"},
        {"CorruptDeflate",
         [](auto& c) {
             // The data starts at +10, behind the 8-byte block header and the CK mark, so this
             // damages the deflate stream and leaves the mark intact.
             for (std::size_t i = 12; i < 40; ++i) c.bytes[c.firstBlock + i] ^= 0x5A;
         },
         PackageFault::Compression, "not MSZIP data"},
    };
}

class HostileCabinetTest : public testing::TestWithParam<HostileCabinet> {};

TEST_P(HostileCabinetTest, IsRefusedWithItsFault) {
    // The names differ in the last letter, so SameNameTwice needs one changed byte. The 50300
    // bytes fill two blocks. For FileOffsetWrapsAround, 0xFFFFFF00 plus the second file's 300
    // bytes would wrap to 44 in 32 bits, which looks harmless.
    cabinets::Written cabinet =
        cabinets::WriteCabinet({{"firmware.bin", cabinets::Patterned(50000, 5)},
                                {"firmware.bim", cabinets::Patterned(300, 9)}},
                               true);
    GetParam().spoil(cabinet);
    const Extracted read = Extract(cabinet.bytes);
    EXPECT_EQ(read.problem.fault, GetParam().fault) << read.problem.message;
    EXPECT_NE(read.problem.message.find(GetParam().message), std::string::npos)
        << read.problem.message;
    // A refusal must not hand over files, not even ones unpacked before the fault was met.
    EXPECT_TRUE(read.files.empty());
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileCabinetTest, testing::ValuesIn(HostileCabinets()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cabinet, StoredBlockThatClaimsAnotherSizeIsRefused) {
    cabinets::Written cabinet =
        cabinets::WriteCabinet({{"firmware.bin", cabinets::Patterned(100, 1)}}, false);
    // Only the unpacked size changes; the packed size stays 100, and for a stored block the two
    // must agree.
    cabinets::PutHalf(cabinet.bytes, cabinet.firstBlock + 6, 99);
    const Extracted read = Extract(cabinet.bytes);
    EXPECT_EQ(read.problem.fault, PackageFault::Compression);
    EXPECT_NE(read.problem.message.find("stored but claims"), std::string::npos);
}

}  // namespace
