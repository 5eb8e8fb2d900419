// The executable's own resources read back: the version record (through the
// Win32 version API, as Windows shows it), the carried image (RCDATA 100,
// through the program's code), the icon and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "core/FirmwareVersion.h"

namespace {

// The running executable's version record as the Win32 version API gives it.
class OwnVersionRecord {
  public:
    // If the record is absent or can't be read, block_ stays empty, which Present reports and
    // Value answers with nullopt. The path is cut to the length the call returned, without the
    // padding zeros.
    OwnVersionRecord() {
        std::string path(MAX_PATH, '\0');
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        path.resize(length);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return;
        block_.resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, block_.data())) block_.clear();
    }

    bool Present() const { return !block_.empty(); }

    // The bytes stored under subBlock, such as "\\VarFileInfo\\Translation";
    // texts as 8-bit text with their terminating zero. nullopt when absent.
    std::optional<std::vector<std::uint8_t>> Value(const std::string& subBlock) {
        void* value = nullptr;
        UINT length = 0;
        if (block_.empty() || !VerQueryValueA(block_.data(), subBlock.c_str(), &value, &length) ||
            value == nullptr) {
            return std::nullopt;
        }
        // VerQueryValueA points into block_, so the bytes are copied out and outlive this object.
        // For texts the length counts characters, which are single bytes in this variant of the
        // call, so it serves as a byte count in both cases.
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        return std::vector<std::uint8_t>(bytes, bytes + length);
    }

  private:
    std::vector<char> block_;
};

// Cuts at the first zero, which drops the terminator that Value includes. The "<missing>" mark
// lets the table below expect an absent entry in the same way as a text.
std::string Text(const std::optional<std::vector<std::uint8_t>>& value) {
    if (!value) return "<missing>";
    std::string text(value->begin(), value->end());
    return text.substr(0, text.find('\0'));
}

std::vector<std::uint8_t> ReadHostFile(const std::string& unixPath) {
    // Wine shows the Linux root as drive Z:.
    std::ifstream in("Z:" + unixPath, std::ios::binary);
    // A file that can't be opened gives an empty vector and no error, so the caller has to check
    // for that.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span points into the loaded executable itself, so it stays valid while the program runs and
// nothing has to be freed. An absent resource gives an empty span.
std::span<const std::uint8_t> OwnResource(LPCWSTR name, LPCWSTR type) {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC info = FindResourceW(self, name, type);
    if (info == nullptr) return {};
    const void* bytes = LockResource(LoadResource(self, info));
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(self, info)};
}

// Comes from the numbers the build passes in, not from the program's own constant, so the record
// is checked against a second source.
const std::string kVersion =
    std::to_string(MERVIX_TEST_MAJOR) + "." + std::to_string(MERVIX_TEST_MINOR);

}  // namespace

TEST(VersionResource, StringTableHoldsTheCarriedVersionAndNames) {
    OwnVersionRecord info;
    ASSERT_TRUE(info.Present());
    const struct {
        const char* subBlock;
        std::string expected;
    } cases[] = {
        {"\\StringFileInfo\\0C0904E4\\FileVersion", kVersion + ".0.0"},
        {"\\StringFileInfo\\0C0904E4\\ProductVersion", kVersion},
        {"\\StringFileInfo\\0C0904E4\\FileDescription", "MERVIX Updater"},
        {"\\StringFileInfo\\0C0904E4\\InternalName", "MERVIX Updater"},
        {"\\StringFileInfo\\0C0904E4\\ProductName", "MERVIX Updater"},
        {"\\StringFileInfo\\0C0904E4\\CompanyName", "<missing>"},
        {"\\StringFileInfo\\040904B0\\FileVersion", "<missing>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(info.Value(c.subBlock)), c.expected) << c.subBlock;
    }
}

TEST(VersionResource, HasOneTranslationEnglishAustraliaCodePage1252) {
    OwnVersionRecord info;
    ASSERT_TRUE(info.Present());
    // Two little-endian 16-bit words, language 0x0C09 and then code page 0x04E4. Comparing all
    // four bytes also proves that no second pair follows.
    EXPECT_EQ(info.Value("\\VarFileInfo\\Translation"),
              (std::vector<std::uint8_t>{0x09, 0x0C, 0xE4, 0x04}));
}

TEST(VersionResource, FixedFileVersionStartsWithTheCarriedVersion) {
    OwnVersionRecord info;
    ASSERT_TRUE(info.Present());
    // The sub-block "\\" is the root, which holds the binary VS_FIXEDFILEINFO. It is copied into a
    // local record because a byte vector promises no alignment for it.
    const auto fixed = info.Value("\\");
    ASSERT_TRUE(fixed.has_value());
    ASSERT_GE(fixed->size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO record;
    std::memcpy(&record, fixed->data(), sizeof record);
    EXPECT_EQ(record.dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor. The zero in dwFileVersionLS
    // matches the ".0.0" at the end of the text form.
    EXPECT_EQ(HIWORD(record.dwFileVersionMS), MERVIX_TEST_MAJOR);
    EXPECT_EQ(LOWORD(record.dwFileVersionMS), MERVIX_TEST_MINOR);
    EXPECT_EQ(record.dwFileVersionLS, 0u);
}

// The record that Windows and the installer show names the version the
// program itself carries.
TEST(VersionResource, FileVersionIsTheCarriedVersion) {
    OwnVersionRecord info;
    // Needs no check for presence: without a record the text is "<missing>", which can't equal a
    // version.
    EXPECT_EQ(Text(info.Value("\\StringFileInfo\\0C0904E4\\FileVersion")),
              VersionNumbers(CarriedFirmwareVersion) + ".0.0");
}

TEST(EmbeddedImage, ResourceHundredIsTheImageFileByteForByte) {
    const std::vector<std::uint8_t> expected = ReadHostFile(MERVIX_TEST_IMAGE_FILE);
    // Without this check an unreadable file and a missing resource would both be empty and compare
    // as equal.
    ASSERT_FALSE(expected.empty()) << "cannot read " << MERVIX_TEST_IMAGE_FILE;
    const auto bytes = EmbeddedFirmwareImageBytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    // The loaded image must hold the same bytes as the raw lookup, with nothing trimmed or
    // converted on the way.
    const auto image = FirmwareImage::LoadEmbedded();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(image->Bytes().begin(), image->Bytes().end()), expected);
}

TEST(IconAndManifest, IconGroupHoldsTheEightImages) {
    // Group icon directory: 6-byte header, then 14-byte entries
    // (width, height, colours, reserved, planes, bit count, bytes, id).
    const auto group = OwnResource(L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), 6u);
    const unsigned count = group[4] | (group[5] << 8);
    // The size must fit the count exactly: eight images make 6 + 14 * 8 = 118 bytes. This also
    // keeps the entry reads below inside the span.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<std::pair<unsigned, unsigned>> images;  // (size, bits per pixel)
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = group.data() + 6 + 14 * i;
        // Width is a single byte, so 256 is stored as 0. The bit count is little-endian in bytes 6
        // and 7: 0x20, 0x00 gives 32.
        images.emplace_back(entry[0] == 0 ? 256 : entry[0], entry[6] | (entry[7] << 8));
    }
    EXPECT_EQ(images,
              (std::vector<std::pair<unsigned, unsigned>>{
                  {256, 32}, {64, 32}, {48, 32}, {32, 32}, {16, 32}, {48, 8}, {32, 8}, {16, 8}}));
    // The directory alone doesn't prove that the images are usable, so one is also loaded by name
    // at 32 by 32.
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST(IconAndManifest, ManifestAsksForCommonControlsSixAndNoElevation) {
    // ID 1 is where Windows looks for the manifest of an executable. The whole text is printed on
    // failure, since the searches depend on its exact spelling, quotes included.
    const auto manifest = OwnResource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << text;
}
