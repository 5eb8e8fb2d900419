// Whole firmware packages: one made as a vendor makes it is read, its payload
// ready for flash and its signer named; a table of hostile and wrong packages
// is refused, each with its own fault and message.
#include <gtest/gtest.h>

#include <algorithm>

#include "PackageRecipe.h"
#include "StandInImage.h"
#include "package/FirmwarePackage.h"

namespace {

using packages::Recipe;

// Replaces text in the bytes with another of the same length.
void Replace(std::vector<std::uint8_t>& bytes, const std::string& from, const std::string& to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    std::copy(to.begin(), to.end(), at);
}

std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class PackageTest : public Workshop {
  public:
    void SetUp() override {
        Workshop::SetUp();
        packages::MakeCertificates(*this);
        const auto trusted = Read("trusted.pem");
        reading_.trustedCertificates = {std::string(trusted.begin(), trusted.end())};
        reading_.language = "C";
    }

    FirmwarePackage Open(const Recipe& recipe) {
        return ReadFirmwarePackage(packages::MakePackage(*this, recipe), reading_);
    }

    PackageReading reading_;
};

TEST_F(PackageTest, ReadsASignedPackageStoredOrCompressed) {
    for (const bool compressed : {false, true}) {
        Recipe recipe;
        recipe.compressed = compressed;
        const FirmwarePackage package = Open(recipe);
        ASSERT_TRUE(package.problem.Ok()) << package.problem.message;
        EXPECT_EQ(package.image.bytes, standin::Generate(3, 34, 8192));
        EXPECT_EQ(package.signer, "vendor");
        EXPECT_TRUE(package.untrusted.Ok());
        EXPECT_EQ(package.payloadName, "firmware.bin");
        EXPECT_EQ(package.metainfo.release.version, "3.34");
        EXPECT_EQ(package.metainfo.release.notes.front(), "Fixes the radio after sleep.");
        EXPECT_EQ(package.metainfo.providedGuids,
                  std::vector<std::string>{packages::AnyMervixGuid});
    }
}

TEST_F(PackageTest, PayloadsInEachImageFormAreRead) {
    const std::vector<std::uint8_t> image = standin::Generate(3, 34, 8192);
    Write("image.bin", image);
    Run("objcopy -I binary -O ihex --change-addresses 0x2000 image.bin firmware.hex");
    Recipe recipe;
    recipe.payloadName = "firmware.hex";
    recipe.payload = Read("firmware.hex");
    const FirmwarePackage package = Open(recipe);
    ASSERT_TRUE(package.problem.Ok()) << package.problem.message;
    EXPECT_EQ(package.image.format, ImageFormat::IntelHex);
    EXPECT_EQ(package.image.bytes, image);
}

TEST_F(PackageTest, SignatureWithoutChecksumsIsEnough) {
    Recipe recipe;
    recipe.checksums = false;
    const FirmwarePackage package = Open(recipe);
    EXPECT_TRUE(package.problem.Ok()) << package.problem.message;
    EXPECT_EQ(package.signer, "vendor");
}

TEST_F(PackageTest, AllowingUnsignedTakesWhatNobodyTrustedSignedButNeverAlteredContent) {
    reading_.allowUnsigned = true;
    struct Row {
        const char* signer;
        PackageFault untrusted;
    };
    for (const Row& row :
         {Row{"", PackageFault::Unsigned}, Row{"stranger", PackageFault::UntrustedSigner},
          Row{"expired", PackageFault::SignerExpired}}) {
        Recipe recipe;
        recipe.signer = row.signer;
        const FirmwarePackage package = Open(recipe);
        ASSERT_TRUE(package.problem.Ok()) << row.signer << ": " << package.problem.message;
        EXPECT_EQ(package.untrusted.fault, row.untrusted) << row.signer;
        EXPECT_FALSE(package.untrusted.message.empty());
        EXPECT_TRUE(package.signer.empty()) << row.signer;
        EXPECT_EQ(package.image.bytes, standin::Generate(3, 34, 8192));
    }
    Recipe altered;
    altered.afterSigning = [](const Workshop& w) {
        w.Write("firmware.bin", standin::Generate(3, 35, 8192));
    };
    EXPECT_EQ(Open(altered).problem.fault, PackageFault::PayloadAltered);
}

struct WrongPackage {
    const char* name;
    std::function<void(Recipe&)> change;
    PackageFault fault;
    const char* message;
};

std::string DeepNotes() {
    std::string notes;
    for (int i = 0; i < 50000; ++i) notes += "<ul><li>";
    return notes;
}

std::vector<WrongPackage> WrongPackages() {
    return {
        {"Unsigned", [](Recipe& r) { r.signer = ""; }, PackageFault::Unsigned,
         "not signed: it carries no PKCS#7 signature over \"firmware.bin\""},
        {"UnsignedWithoutJcat",
         [](Recipe& r) {
             r.signer = "";
             r.checksums = false;
         },
         PackageFault::Unsigned, "not signed"},
        {"OtherCa", [](Recipe& r) { r.signer = "stranger"; }, PackageFault::UntrustedSigner,
         "signed by \"stranger\", whose certificate chains to no trusted certificate"},
        {"Expired", [](Recipe& r) { r.signer = "expired"; }, PackageFault::SignerExpired,
         "certificate \"expired\" (or one above it) has expired"},
        {"NotYetValid", [](Recipe& r) { r.signer = "future"; }, PackageFault::SignerNotYetValid,
         "is not valid yet"},
        {"PayloadAlteredAfterSigning",
         [](Recipe& r) {
             r.checksums = false;
             r.afterSigning = [](const Workshop& w) {
                 auto bytes = w.Read("firmware.bin");
                 bytes[0x400] ^= 1;
                 w.Write("firmware.bin", bytes);
             };
         },
         PackageFault::PayloadAltered, "\"firmware.bin\" differs from what was signed"},
        {"PayloadAlteredWithChecksum",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) {
                 auto bytes = w.Read("firmware.bin");
                 bytes[0x400] ^= 1;
                 w.Write("firmware.bin", bytes);
             };
         },
         PackageFault::PayloadAltered, "altered after signing"},
        {"MetainfoAlteredAfterSigning",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) {
                 w.WriteText(
                     "mervix.metainfo.xml",
                     packages::Metainfo(
                         "3.34", {packages::AnyMervixGuid, "0e2b0bc6-6b2d-5a8b-9f1e-8d6c7b5a4e33"},
                         ""));
             };
         },
         PackageFault::MetainfoAltered, "\"mervix.metainfo.xml\" differs from what was signed"},
        {"MetainfoAlteredBySignerOfOtherCa",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) {
                 w.Run(
                     "rm firmware.jcat && jcat-tool sign firmware.jcat firmware.bin vendor.pem "
                     "vendor.key >/dev/null && "
                     "jcat-tool sign firmware.jcat mervix.metainfo.xml stranger.pem stranger.key "
                     ">/dev/null");
             };
         },
         PackageFault::UntrustedSigner, "signed by \"stranger\""},
        {"SecondPayload",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) {
                 w.Write("second.bin", standin::Generate(3, 35, 8192));
             };
             r.extraFiles = {"second.bin"};
         },
         PackageFault::Contents, "two payloads, \"firmware.bin\" and \"second.bin\""},
        {"OtherFile",
         [](Recipe& r) {
             r.afterSigning = [](const Workshop& w) { w.WriteText("README.txt", "read me"); };
             r.extraFiles = {"README.txt"};
         },
         PackageFault::Contents, "\"README.txt\", which is neither"},
        {"ParentFolderName",
         [](Recipe& r) {
             r.payloadName = "xxxfirmware.bin";
             r.spoilCabinet = [](auto& bytes) {
                 Replace(bytes, "xxxfirmware.bin", "../firmware.bin");
             };
         },
         PackageFault::UnsafeName, "\"../firmware.bin\""},
        {"AbsoluteName",
         [](Recipe& r) {
             r.payloadName = "xfirmware.bin";
             r.spoilCabinet = [](auto& bytes) { Replace(bytes, "xfirmware.bin", "/firmware.bin"); };
         },
         PackageFault::UnsafeName, "\"/firmware.bin\""},
        {"CutShort",
         [](Recipe& r) { r.spoilCabinet = [](auto& bytes) { bytes.resize(bytes.size() - 100); }; },
         PackageFault::OutsideFile, "cut short"},
        {"FileEntriesPastTheEnd",
         [](Recipe& r) {
             r.spoilCabinet = [](auto& bytes) { PutWord(bytes, 16, Word(bytes, 8) - 10); };
         },
         PackageFault::OutsideFile, "past the end of the file"},
        {"DataPastTheEnd",
         [](Recipe& r) {
             r.spoilCabinet = [](auto& bytes) {
                 const std::uint32_t firstBlock = Word(bytes, 36);
                 bytes[firstBlock + 4] = 0xFF;
                 bytes[firstBlock + 5] = 0xFF;
             };
         },
         PackageFault::OutsideFile, "reaches past the end of the file"},
        {"FolderClaims4GB",
         [](Recipe& r) {
             r.spoilCabinet = [](auto& bytes) { PutWord(bytes, Word(bytes, 16), 0xFFFFFFFF); };
         },
         PackageFault::TooLarge, "claims 4294967295 bytes"},
        {"PayloadExpandingPastFlash",
         [](Recipe& r) {
             r.payload = standin::Generate(3, 34, 8192);
             r.payload.resize(1024 * 1024, 0xFF);
         },
         PackageFault::PayloadTooLarge,
         "would expand to 1048576 bytes, more than the 253952 bytes"},
        {"PayloadNotAnImage", [](Recipe& r) { r.payload = std::vector<std::uint8_t>(4096, 0x00); },
         PackageFault::PayloadImage, "not an image the device can start"},
        {"XmlEntityExpansion",
         [](Recipe& r) {
             std::string text = packages::Metainfo("3.34", r.guids, "");
             text.insert(text.find("<component"),
                         "<!DOCTYPE component [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
                         "\"&a;&a;&a;&a;&a;&a;\">]>\n");
             text.replace(text.find("Fixes"), 5, "&b;");
             r.metainfo = text;
         },
         PackageFault::MetainfoEntity, "declares a document type or entities"},
        {"XmlDeepNesting",
         [](Recipe& r) {
             std::string text = packages::Metainfo("3.34", r.guids, "");
             text.replace(text.find("<p>"), 3, DeepNotes());
             r.metainfo = text;
         },
         PackageFault::MetainfoDepth, "deeper than any metainfo needs"},
        {"MissingRelease",
         [](Recipe& r) {
             std::string text = packages::Metainfo("3.34", r.guids, "");
             text.erase(text.find("<releases>"),
                        text.find("</releases>") + 11 - text.find("<releases>"));
             r.metainfo = text;
         },
         PackageFault::MetainfoIncomplete, "lacks a release with a version"},
    };
}

class WrongPackageTest : public PackageTest, public testing::WithParamInterface<WrongPackage> {};

TEST_P(WrongPackageTest, IsRefusedWithItsOwnFault) {
    Recipe recipe;
    GetParam().change(recipe);
    const FirmwarePackage package = Open(recipe);
    EXPECT_EQ(package.problem.fault, GetParam().fault) << package.problem.message;
    EXPECT_NE(package.problem.message.find(GetParam().message), std::string::npos)
        << package.problem.message;
    EXPECT_TRUE(package.image.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, WrongPackageTest, testing::ValuesIn(WrongPackages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
