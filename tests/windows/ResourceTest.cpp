// The executable's own resources read back through the program's code: the
// version record (GetFileVersionInfoA/VerQueryValueA), the carried image
// (RCDATA 100), the icon and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "core/VersionResource.h"

namespace {

std::string Text(const std::optional<std::span<const std::uint8_t>>& value) {
    if (!value) return "<missing>";
    std::string text(value->begin(), value->end());
    return text.substr(0, text.find('\0'));
}

std::vector<std::uint8_t> ReadHostFile(const std::string& unixPath) {
    // Wine shows the Linux root as drive Z:.
    std::ifstream in("Z:" + unixPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> OwnResource(LPCWSTR name, LPCWSTR type) {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC info = FindResourceW(self, name, type);
    if (info == nullptr) return {};
    const void* bytes = LockResource(LoadResource(self, info));
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(self, info)};
}

const std::string kVersion =
    std::to_string(MERVIX_TEST_MAJOR) + "." + std::to_string(MERVIX_TEST_MINOR);

}  // namespace

TEST(VersionResource, StringTableHoldsTheCarriedVersionAndNames) {
    const auto info = LoadOwnVersionResource();
    ASSERT_NE(info, nullptr);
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
        EXPECT_EQ(Text(info->QueryValue(c.subBlock)), c.expected) << c.subBlock;
    }
}

TEST(VersionResource, HasOneTranslationEnglishAustraliaCodePage1252) {
    const auto info = LoadOwnVersionResource();
    ASSERT_NE(info, nullptr);
    const auto translation = info->QueryValue("\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(translation->begin(), translation->end()),
              (std::vector<std::uint8_t>{0x09, 0x0C, 0xE4, 0x04}));
}

TEST(VersionResource, FixedFileVersionStartsWithTheCarriedVersion) {
    const auto info = LoadOwnVersionResource();
    ASSERT_NE(info, nullptr);
    const auto fixed = info->QueryValue("\\");
    ASSERT_TRUE(fixed.has_value());
    ASSERT_GE(fixed->size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO record;
    std::memcpy(&record, fixed->data(), sizeof record);
    EXPECT_EQ(record.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(record.dwFileVersionMS), MERVIX_TEST_MAJOR);
    EXPECT_EQ(LOWORD(record.dwFileVersionMS), MERVIX_TEST_MINOR);
    EXPECT_EQ(record.dwFileVersionLS, 0u);
}

TEST(VersionResource, CarriedFirmwareVersionComesFromFileVersion) {
    const auto info = LoadOwnVersionResource();
    const CarriedVersion version = ReadCarriedFirmwareVersion(info.get());
    EXPECT_EQ(version.major, MERVIX_TEST_MAJOR);
    EXPECT_EQ(version.minor, MERVIX_TEST_MINOR);
}

TEST(EmbeddedImage, ResourceHundredIsTheImageFileByteForByte) {
    const std::vector<std::uint8_t> expected = ReadHostFile(MERVIX_TEST_IMAGE_FILE);
    ASSERT_FALSE(expected.empty()) << "cannot read " << MERVIX_TEST_IMAGE_FILE;
    const auto bytes = EmbeddedFirmwareImageBytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    auto image = FirmwareImage::LoadEmbedded();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->Size(), expected.size());
    std::vector<std::uint8_t> block(4096);
    EXPECT_EQ(image->Read(block.data(), block.size()),
              std::min<std::size_t>(4096, expected.size()));
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 16, expected.begin()));
}

TEST(IconAndManifest, IconGroupHoldsTheEightImages) {
    // Group icon directory: 6-byte header, then 14-byte entries
    // (width, height, colours, reserved, planes, bit count, bytes, id).
    const auto group = OwnResource(L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), 6u);
    const unsigned count = group[4] | (group[5] << 8);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<std::pair<unsigned, unsigned>> images;  // (size, bits per pixel)
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = group.data() + 6 + 14 * i;
        images.emplace_back(entry[0] == 0 ? 256 : entry[0], entry[6] | (entry[7] << 8));
    }
    EXPECT_EQ(images,
              (std::vector<std::pair<unsigned, unsigned>>{
                  {256, 32}, {64, 32}, {48, 32}, {32, 32}, {16, 32}, {48, 8}, {32, 8}, {16, 8}}));
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST(IconAndManifest, ManifestAsksForCommonControlsSixAndNoElevation) {
    const auto manifest = OwnResource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << text;
}
