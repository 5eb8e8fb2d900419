/*
 * Checks how a firmware version is read from a version resource: the block's first translation
 * names the string block, its FileVersion text is cut at the zero, and the first two dotted parts
 * become major and minor. The helpers build an in-memory table of paths and values, so a test can
 * leave out or damage a single record and expect 0.0 instead of an error. The last test stands
 * apart and compares the built-in version constant with the numbers given by the build.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FirmwareVersion.h"
#include "core/VersionResource.h"
#include "core/VersionTable.h"

namespace {

struct ParseCase {
    std::string text;
    std::int32_t major;
    std::int32_t minor;
};

class ParseFileVersionTest : public ::testing::TestWithParam<ParseCase> {};

// The minor is the text between the first and the second dot, which is why "3.33." gives 33 but
// "3.33" gives 0. A bad part spoils only itself, and as a whole: "3.3a.0.0" keeps major 3, and its
// minor is 0 rather than 3.
TEST_P(ParseFileVersionTest, TakesTheFirstTwoNumbers) {
    const ParseCase& c = GetParam();
    const CarriedVersion v = ParseFileVersion(c.text);
    EXPECT_EQ(v.major, c.major) << "\"" << c.text << "\"";
    EXPECT_EQ(v.minor, c.minor) << "\"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseFileVersionTest,
    ::testing::Values(ParseCase{"3.33.0.0", 3, 33}, ParseCase{"4.05.1.0", 4, 5},
                      ParseCase{"10.200.3.4", 10, 200}, ParseCase{"3.33.0", 3, 33},
                      ParseCase{"3.33.", 3, 33},
                      // Fewer dots: no second dot gives minor 0, no dot gives 0.0.
                      ParseCase{"3.33", 3, 0}, ParseCase{"3", 0, 0}, ParseCase{"", 0, 0},
                      // Parts that are not integers count as 0.
                      ParseCase{"x.33.0.0", 0, 33}, ParseCase{"3.y.0.0", 3, 0},
                      ParseCase{"..0.0", 0, 0}, ParseCase{"3.3a.0.0", 3, 0}, ParseCase{"abc", 0, 0},
                      ParseCase{" 3. 33.0.0", 3, 33}));

// A version block with the usual translation and the given FileVersion.
std::vector<VersionRecordEntry> BlockWithFileVersion(std::string_view fileVersion) {
    // These are two 16-bit numbers, low byte first, and the path below spells the same two as
    // 0C0904E4, so both must change together. The array is static because the entries are used
    // after the function returns. The cast is needed where char is signed, as 0xE4 would be a
    // narrowing error in the braces.
    static const char translation[] = {0x09, 0x0C, static_cast<char>(0xE4), 0x04};
    return {{"\\VarFileInfo\\Translation", {translation, sizeof translation}},
            {"\\StringFileInfo\\0C0904E4\\FileVersion", fileVersion}};
}

CarriedVersion ReadFrom(const std::vector<VersionRecordEntry>& entries) {
    const VersionTable table(entries);
    return ReadCarriedFirmwareVersion(&table);
}

TEST(ReadCarriedFirmwareVersionTest, ReadsFileVersionOfTheFirstTranslation) {
    // The explicit length 9 keeps the terminating zero after the eight characters; without it the
    // constructor would stop before the zero.
    const std::string text("3.33.0.0\0", 9);
    const CarriedVersion v = ReadFrom(BlockWithFileVersion(text));
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 33);
}

TEST(ReadCarriedFirmwareVersionTest, BuildsTheStringBlockNameFromTheTranslation) {
    // Two translations: only the first (0x0409, 1200) counts, spelled in
    // upper-case hexadecimal.
    static const char translations[] = {0x09, 0x04, static_cast<char>(0xB0), 0x04,
                                        0x09, 0x0C, static_cast<char>(0xE4), 0x04};
    const std::string first("4.05.1.0\0", 9);
    const std::string second("3.33.0.0\0", 9);
    // The string block of the second translation is placed ahead of the first one's, so taking
    // whichever FileVersion comes first would give 3.33 and fail.
    const CarriedVersion v =
        ReadFrom({{"\\VarFileInfo\\Translation", {translations, sizeof translations}},
                  {"\\StringFileInfo\\0C0904E4\\FileVersion", second},
                  {"\\StringFileInfo\\040904B0\\FileVersion", first}});
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 5);
}

TEST(ReadCarriedFirmwareVersionTest, MissingOrDamagedRecordsGiveZero) {
    static const char translation[] = {0x09, 0x0C, static_cast<char>(0xE4), 0x04};
    static const char shortTranslation[] = {0x09, 0x0C};
    const std::string good("3.33.0.0\0", 9);
    struct Case {
        const char* what;
        std::vector<VersionRecordEntry> entries;
    };
    // Each case breaks one link of the chain from translation to number. The last three have the
    // record but no usable text: a lone zero, a view with no data at all, and parts that are not
    // integers.
    const std::vector<Case> cases = {
        {"empty block", {}},
        {"no translation", {{"\\StringFileInfo\\0C0904E4\\FileVersion", good}}},
        {"translation too short",
         {{"\\VarFileInfo\\Translation", {shortTranslation, sizeof shortTranslation}},
          {"\\StringFileInfo\\0C0904E4\\FileVersion", good}}},
        {"no FileVersion",
         {{"\\VarFileInfo\\Translation", {translation, sizeof translation}},
          {"\\StringFileInfo\\0C0904E4\\ProductVersion", good}}},
        {"FileVersion of another translation",
         {{"\\VarFileInfo\\Translation", {translation, sizeof translation}},
          {"\\StringFileInfo\\040904B0\\FileVersion", good}}},
        {"empty FileVersion", BlockWithFileVersion(std::string_view("\0", 1))},
        {"FileVersion without any byte", BlockWithFileVersion(std::string_view())},
        {"non-numeric FileVersion", BlockWithFileVersion(std::string_view("a.b.c.d\0", 8))},
    };
    for (const Case& c : cases) {
        const CarriedVersion v = ReadFrom(c.entries);
        EXPECT_EQ(v.major, 0) << c.what;
        EXPECT_EQ(v.minor, 0) << c.what;
    }
    // A null table is accepted as well and counts as a block without records.
    const CarriedVersion none = ReadCarriedFirmwareVersion(nullptr);
    EXPECT_EQ(none.major, 0);
    EXPECT_EQ(none.minor, 0);
}

TEST(ReadCarriedFirmwareVersionTest, TextEndsAtItsZeroOrAtTheValueEnd) {
    // Bytes after the terminating zero are not part of the text; a damaged
    // value without a zero ends at its last byte.
    const CarriedVersion afterZero =
        ReadFrom(BlockWithFileVersion(std::string_view("3.33\0.7.0", 9)));
    EXPECT_EQ(afterZero.major, 3);
    EXPECT_EQ(afterZero.minor, 0);
    // A view made from a literal leaves out its zero, so this value is eight bytes long and
    // unterminated.
    const CarriedVersion unterminated = ReadFrom(BlockWithFileVersion("4.05.1.0"));
    EXPECT_EQ(unterminated.major, 4);
    EXPECT_EQ(unterminated.minor, 5);
}

TEST(VersionTableTest, MatchesSubBlocksIgnoringCase) {
    const std::string text("3.33.0.0\0", 9);
    const VersionTable table(BlockWithFileVersion(text));
    // The value comes back whole, with its terminating zero; cutting the text is left to the
    // reader of the version. The shortened name further down shows that a mere prefix of a path
    // does not match.
    const auto value = table.QueryValue("\\stringfileinfo\\0c0904e4\\fileversion");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->data()), value->size()), text);
    EXPECT_FALSE(table.QueryValue("\\StringFileInfo\\0C0904E4\\FileVersio").has_value());
}

// Every face takes the carried version from the build: the numbers CMake
// was given, as plain decimals.
TEST(CarriedFirmwareVersionTest, IsTheBuildsVersion) {
    // Evaluated by the compiler, so the constant must remain usable in constant expressions.
    static_assert(CarriedFirmwareVersion.major >= 0 && CarriedFirmwareVersion.minor >= 0);
    EXPECT_EQ(CarriedFirmwareVersion, (FirmwareVersion{MERVIX_TEST_MAJOR, MERVIX_TEST_MINOR}));
    EXPECT_EQ(VersionText(CarriedFirmwareVersion),
              "v" + std::to_string(MERVIX_TEST_MAJOR) + "." + std::to_string(MERVIX_TEST_MINOR));
}

}  // namespace
