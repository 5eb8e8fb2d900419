// The Jcat reader: files made by jcat-tool (gzip-compressed JSON) give their
// checksums and signatures per file; malformed or oversized ones are refused
// before the JSON parser sees anything it could choke on.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Workshop.h"
#include "package/Jcat.h"

namespace {

// Turns text into the byte vector ReadJcat takes; the iterator pair copies each character and adds
// no terminating NUL.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Compresses in a single deflate call. That works only because the buffer is sized beforehand from
// deflateBound, so Z_FINISH never runs out of room; the unused tail, as avail_out reports it, is
// cut off afterwards.
std::vector<std::uint8_t> Gzip(const std::vector<std::uint8_t>& plain) {
    z_stream stream{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own
    // wrapper. Without it the "Gzip..." rows below would not be gzip streams at all.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(plain.size())) + 32);
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

using JcatMadeByJcatTool = Workshop;

TEST_F(JcatMadeByJcatTool, GivesEachFilesChecksumAndSignature) {
    MakeAuthority("ca");
    MakeSigner("vendor", "ca");
    WriteText("firmware.bin", "payload");
    WriteText("board.metainfo.xml", "<component/>");
    // Both files go into the same firmware.jcat. The checksum is added before the signature, and
    // the checks on blobs[0] and blobs[1] rely on that order.
    for (const char* file : {"firmware.bin", "board.metainfo.xml"}) {
        Run(std::string("jcat-tool --kind sha256 self-sign firmware.jcat ") + file + " >/dev/null");
        Run(std::string("jcat-tool sign firmware.jcat ") + file +
            " vendor.pem vendor.key >/dev/null");
    }
    const std::vector<std::uint8_t> bytes = Read("firmware.jcat");
    // Fatal, because the next line indexes the bytes.
    ASSERT_GE(bytes.size(), 2u);
    ASSERT_EQ(bytes[0], 0x1F) << "jcat-tool writes gzip-compressed JSON";

    const JcatRead read = ReadJcat(bytes);
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    ASSERT_EQ(read.items.size(), 2u);
    const JcatItem* payload = FindJcatItem(read.items, "firmware.bin");
    // The pointer is dereferenced from here on, so a missing item has to end the test.
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->blobs.size(), 2u);
    EXPECT_EQ(payload->blobs[0].kind, JcatBlobKind::Sha256);
    // SHA-256 of "payload", as sha256sum gives it.
    EXPECT_EQ(payload->blobs[0].data,
              "239f59ed55e737c77147cf55ad0c1b030b6d7ee748a7426952f9b852d5a935e5");
    EXPECT_EQ(payload->blobs[1].kind, JcatBlobKind::Pkcs7);
    EXPECT_TRUE(payload->blobs[1].data.starts_with("-----BEGIN PKCS7-----"));
    EXPECT_NE(FindJcatItem(read.items, "board.metainfo.xml"), nullptr);
    EXPECT_EQ(FindJcatItem(read.items, "other.bin"), nullptr);
}

TEST(Jcat, ItemsAreFoundByTheLastPartOfTheirIdOrAlias) {
    // In these raw strings the doubled backslash is a JSON escape, so the alias read is
    // C:\dist\board.metainfo.xml. The two items together cover both separators, the slash in an id
    // and the backslash in an alias.
    const JcatRead read = ReadJcat(Bytes(
        R"({"Items":[{"Id":"build/out/firmware.bin","Blobs":[]},)"
        R"({"Id":"x","AliasIds":["C:\\dist\\board.metainfo.xml"],"Blobs":[{"Kind":2,"Data":"gpg"}]}]})"));
    ASSERT_TRUE(read.problem.Ok()) << read.problem.message;
    // Comparing addresses shows that FindJcatItem returns a pointer into the vector it was given,
    // so the vector must outlive the result.
    EXPECT_EQ(FindJcatItem(read.items, "firmware.bin"), &read.items[0]);
    EXPECT_EQ(FindJcatItem(read.items, "board.metainfo.xml"), &read.items[1]);
    EXPECT_TRUE(read.items[1].blobs.empty()) << "kinds other than SHA-256 and PKCS#7 are skipped";
    // "out" is a middle folder of the first id, not its last part, so it must not match.
    EXPECT_EQ(FindJcatItem(read.items, "out"), nullptr);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores; the message is a fragment that must occur in the reader's
// own.
struct BadJcat {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

class BadJcatTest : public testing::TestWithParam<BadJcat> {};

TEST_P(BadJcatTest, IsRefused) {
    const JcatRead read = ReadJcat(GetParam().bytes);
    EXPECT_EQ(read.problem.fault, PackageFault::JcatSyntax);
    EXPECT_NE(read.problem.message.find(GetParam().message), std::string::npos)
        << read.problem.message;
    // A refusal must not hand over items collected before the fault was met.
    EXPECT_TRUE(read.items.empty());
}

std::vector<BadJcat> BadJcats() {
    // The brackets balance, so this is well-formed JSON and only its depth can be the reason for
    // refusal.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::vector<std::uint8_t> cut = Gzip(Bytes(R"({"Items":[]})"));
    // A gzip stream ends in an 8-byte trailer. Dropping 6 bytes leaves the compressed data whole
    // but the trailer unfinished, so all the text can be unpacked while the stream never reaches
    // its end.
    cut.resize(cut.size() - 6);
    // The size limits are tried on both sides of the compression: 2 MiB of spaces shrink to a
    // small gzip file and must be stopped by what they expand to, while the last row is plain
    // input of 1048577 bytes, one more than 1 MiB.
    return {
        {"Empty", {}, "not a JSON object"},
        {"NotJson", Bytes("Items: none"), "not a JSON object"},
        {"Array", Bytes("[]"), "not a JSON object"},
        {"NoItems", Bytes(R"({"JcatVersionMajor":0})"), "no list of items"},
        {"ItemWithoutId", Bytes(R"({"Items":[{"Blobs":[]}]})"), "has no id"},
        {"ItemWithoutBlobs", Bytes(R"({"Items":[{"Id":"a"}]})"), "no list of blobs"},
        {"BlobWithoutData", Bytes(R"({"Items":[{"Id":"a","Blobs":[{"Kind":3}]}]})"),
         "no kind or no data"},
        {"BlobDataNotText", Bytes(R"({"Items":[{"Id":"a","Blobs":[{"Kind":3,"Data":7}]}]})"),
         "no kind or no data"},
        {"DeepNesting", Bytes(deep), "nests deeper"},
        {"DeepNestingCompressed", Gzip(Bytes(deep)), "nests deeper"},
        {"GzipCutShort", cut, "not a whole gzip stream"},
        {"GzipExpandingPast1MiB", Gzip(std::vector<std::uint8_t>(2 * 1024 * 1024, ' ')),
         "not a whole gzip stream of at most 1 MiB"},
        {"TooLarge", std::vector<std::uint8_t>(1024 * 1024 + 1, ' '), "larger than any package"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, BadJcatTest, testing::ValuesIn(BadJcats()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
