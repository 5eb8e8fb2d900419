// The metainfo reader: what a firmware component's metainfo says (identity,
// devices, release, notes in the user's language, requirements), and hostile
// or incomplete XML refused with its own fault.
#include <gtest/gtest.h>

#include "package/Metainfo.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The bad rows below are made by replacing pieces of this text, so its wording and order matter:
// fragments such as "<p>Fixes" or the first release's version must stay findable. It also holds
// what the reader has to tidy up or pass over: an upper-case GUID, a line break inside a
// paragraph, an older release and requirements that are not about the device's running firmware.
const std::string Complete = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- made for the tests -->
<component type="firmware">
  <id>com.example.board.firmware</id>
  <name>Board</name>
  <name xml:lang="de">Platine</name>
  <summary>Firmware for the board</summary>
  <summary xml:lang="de">Firmware für die Platine</summary>
  <developer_name>Example &amp; Co</developer_name>
  <provides>
    <firmware type="flashed">4A1BD3B8-2A4C-5E4E-8A0F-9C2B3E6D7F11</firmware>
    <firmware type="flashed">0e2b0bc6-6b2d-5a8b-9f1e-8d6c7b5a4e33</firmware>
  </provides>
  <requires>
    <id compare="ge" version="1.8.0">org.freedesktop.fwupd</id>
    <firmware compare="ge" version="3.0"/>
    <firmware compare="eq" version="1.0">bootloader</firmware>
  </requires>
  <releases>
    <release version="3.34" date="2026-12-01" urgency="high">
      <checksum filename="firmware.bin" target="content"/>
      <description>
        <p>Fixes the   radio
           after sleep.</p>
        <p xml:lang="de">Behebt das Funkmodul nach dem Schlaf.</p>
        <ul>
          <li>Faster start</li>
          <li>Lower <em>power</em> use</li>
        </ul>
        <ol><li>Update</li><li>Restart</li></ol>
      </description>
    </release>
    <release version="3.33" date="2026-10-01"/>
  </releases>
</component>
)";

TEST(Metainfo, ReadsWhatAFirmwareComponentSays) {
    // The language "C" selects the texts that carry no xml:lang.
    const MetainfoRead read = ReadMetainfo(Bytes(Complete), "C");
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    const Metainfo& info = read.metainfo;
    EXPECT_EQ(info.id, "com.example.board.firmware");
    EXPECT_EQ(info.name, "Board");
    EXPECT_EQ(info.summary, "Firmware for the board");
    EXPECT_EQ(info.developer, "Example & Co");
    // The first GUID is written in upper case in the file and must come back in lower case, in the
    // file's order.
    EXPECT_EQ(info.providedGuids,
              (std::vector<std::string>{"4a1bd3b8-2a4c-5e4e-8a0f-9c2b3e6d7f11",
                                        "0e2b0bc6-6b2d-5a8b-9f1e-8d6c7b5a4e33"}));
    // Of the two releases the first one listed, 3.34, is taken.
    EXPECT_EQ(info.release.version, "3.34");
    EXPECT_EQ(info.release.date, "2026-12-01");
    EXPECT_EQ(info.release.urgency, "high");
    // Runs of spaces and line breaks shrink to one space, and the text inside the em element is
    // kept. Items of ul get a dash, items of ol are counted from 1, and the German paragraph is
    // left out.
    EXPECT_EQ(info.release.notes,
              (std::vector<std::string>{"Fixes the radio after sleep.", "- Faster start",
                                        "- Lower power use", "1. Update", "2. Restart"}));
    // Three requirements are listed. The one on fwupd is an id element and the last names
    // "bootloader", so just the empty firmware element with version 3.0 remains.
    ASSERT_EQ(info.requirements.size(), 1u) << "only the device's own running firmware";
    EXPECT_EQ(info.requirements[0].compare, "ge");
    EXPECT_EQ(info.requirements[0].version, "3.0");
}

TEST(Metainfo, PrefersTheUsersLanguageWhereItIsTranslated) {
    struct Row {
        const char* language;
        const char* name;
        const char* firstNote;
    };
    // A full locale such as de_DE.UTF-8 must find the texts marked "de". French has no translation
    // here and an empty language names none, so both fall back to the unmarked texts.
    for (const Row& row : {Row{"de_DE.UTF-8", "Platine", "Behebt das Funkmodul nach dem Schlaf."},
                           Row{"de", "Platine", "Behebt das Funkmodul nach dem Schlaf."},
                           Row{"fr_FR.UTF-8", "Board", "Fixes the radio after sleep."},
                           Row{"", "Board", "Fixes the radio after sleep."}}) {
        const MetainfoRead read = ReadMetainfo(Bytes(Complete), row.language);
        ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
        EXPECT_EQ(read.metainfo.name, row.name) << row.language;
        // Fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(read.metainfo.release.notes.empty()) << row.language;
        EXPECT_EQ(read.metainfo.release.notes.front(), row.firstNote) << row.language;
    }
}

TEST(Metainfo, TextsFromTheFileAreMadePrintable) {
    std::string text = Complete;
    // The 5 is the length of "Board", so the closing tag stays. The character reference stands for
    // the escape character, which would start a terminal control sequence if it were printed raw.
    text.replace(text.find("Board</name>"), 5, "Bo&#x1b;[2Jard");
    const MetainfoRead read = ReadMetainfo(Bytes(text), "C");
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    // The escape character becomes the four visible characters \x1b, and the harmless rest of the
    // sequence stays as it was.
    EXPECT_EQ(read.metainfo.name, "Bo\\x1b[2Jard");
}

// The text is a std::string rather than a C string because one row contains a NUL byte, which
// would end a C string early.
struct BadMetainfo {
    const char* name;
    std::string text;
    PackageFault fault;
    const char* message;
};

// Replaces the first occurrence only and works on a copy, so the caller's text is unchanged. The
// piece must be present: otherwise find gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Nearly every row damages Complete in one place, so the fault reported can be traced to that
// change.
std::vector<BadMetainfo> BadMetainfos() {
    // Fully expanded, c would be 10 x 10 x 10 = 1000 characters. That is far too little to hit a
    // size limit, so the refusal has to come from the declaration itself.
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE component [\n <!ENTITY a \"aaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
        "<component type=\"firmware\"><id>&c;</id></component>";
    // These 300000 bytes stay below the 1 MiB that the TooLarge row exceeds. The elements are
    // never closed either, so expecting MetainfoDepth means that the depth is noticed before the
    // missing end tags.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<p>";
    // In NulByte the explicit length 6 keeps the characters after the NUL. In
    // ReleaseWithoutVersion the older release still has its version, so the row also shows that
    // the reader does not fall back to it. TooLarge puts its spaces inside a comment, which keeps
    // the XML well-formed and leaves only the size wrong.
    return {
        {"EntityExpansion", laughs, PackageFault::MetainfoEntity, "declares a document type"},
        {"EntityWithoutDoctype", Replaced(Complete, "<component", "<!entity x 'y'><component"),
         PackageFault::MetainfoEntity, "entities"},
        {"DeepNesting", Replaced(Complete, "<p>Fixes", deep + "Fixes"), PackageFault::MetainfoDepth,
         "deeper than any metainfo needs"},
        {"SeventeenLevels",
         Replaced(Complete, "<li>Faster start</li>",
                  "<li><a><a><a><a><a><a><a><a><a><a><a><a><a>x</a></a></a></a></a></a></a></a>"
                  "</a></a></a></a></a></li>"),
         PackageFault::MetainfoDepth, "more than 16 levels"},
        {"NotClosed", Replaced(Complete, "</summary>", "</summery>"), PackageFault::MetainfoSyntax,
         "not well-formed"},
        {"CutShort", Complete.substr(0, Complete.size() / 2), PackageFault::MetainfoSyntax,
         "not well-formed"},
        {"NulByte", Replaced(Complete, "Board", std::string("Bo\0ard", 6)),
         PackageFault::MetainfoSyntax, "NUL"},
        {"NotFirmware", Replaced(Complete, "type=\"firmware\"", "type=\"desktop\""),
         PackageFault::MetainfoIncomplete, "no firmware component"},
        {"NoId", Replaced(Complete, "<id>com.example.board.firmware</id>", ""),
         PackageFault::MetainfoIncomplete, "the component's id"},
        {"NoProvidedDevice",
         Replaced(Replaced(Complete, "<provides>", "<provided>"), "</provides>", "</provided>"),
         PackageFault::MetainfoIncomplete, "the devices it is for"},
        {"NoRelease", Replaced(Replaced(Complete, "<releases>", "<!--"), "</releases>", "-->"),
         PackageFault::MetainfoIncomplete, "a release with a version"},
        {"ReleaseWithoutVersion", Replaced(Complete, "version=\"3.34\" ", ""),
         PackageFault::MetainfoIncomplete, "a release with a version"},
        {"TooLarge", Replaced(Complete, "<!-- made", "<!--" + std::string(1024 * 1024, ' ')),
         PackageFault::TooLarge, "larger than any metainfo"},
    };
}

class BadMetainfoTest : public testing::TestWithParam<BadMetainfo> {};

TEST_P(BadMetainfoTest, IsRefusedWithItsFault) {
    const MetainfoRead read = ReadMetainfo(Bytes(GetParam().text), "C");
    EXPECT_EQ(read.problem.fault, GetParam().fault) << read.problem.message;
    // Only a fragment is compared, so the rest of the message can change without breaking the
    // table.
    EXPECT_NE(read.problem.message.find(GetParam().message), std::string::npos)
        << read.problem.message;
}

INSTANTIATE_TEST_SUITE_P(Table, BadMetainfoTest, testing::ValuesIn(BadMetainfos()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
