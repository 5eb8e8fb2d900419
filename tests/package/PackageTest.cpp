// Whole firmware packages: one made as a vendor makes it is read, its payload
// ready for flash and its signer named; a table of hostile and wrong packages
// is refused, each with its own fault and message.
#include <gtest/gtest.h>

#include "PackageRecipe.h"
#include "StandInImage.h"
#include "package/FirmwarePackage.h"

namespace {

using packages::Recipe;

// Fixture whose certificates are made afresh for each test. trusted.pem is the single certificate
// the reader accepts, so how a recipe is signed decides whether its package counts as trusted.
class PackageTest : public Workshop {
  public:
    void SetUp() override {
        // Has to come first: it creates the directory that the certificate files are read from.
        Workshop::SetUp();
        packages::MakeCertificates(*this);
        const auto trusted = Read("trusted.pem");
        reading_.trustedCertificates = {std::string(trusted.begin(), trusted.end())};
        reading_.language = "C";
    }

    // Builds the package anew and reads it with reading_ as it stands now, so a test that needs
    // another policy changes reading_ before calling this.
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
        // The expected bytes are generated again instead of being taken from the recipe, and both
        // storage forms must give exactly these.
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
    // The hex records start at address 0x2000, yet the image read back must equal the original
    // bytes, with no fill for the 0x2000 addresses below it.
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
    // With this set, a missing or unaccepted signature moves from problem to untrusted: the
    // package still reads, but the reason is kept and signer stays empty.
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
    // The replacement has the same 8192 bytes in length and differs only in content (35 instead of
    // 34), so a comparison of sizes would not notice it. allowUnsigned is still set here and must
    // not excuse it.
    altered.afterSigning = [](const Workshop& w) {
        w.Write("firmware.bin", standin::Generate(3, 35, 8192));
    };
    EXPECT_EQ(Open(altered).problem.fault, PackageFault::PayloadAltered);
}

class WrongPackageTest : public PackageTest,
                         public testing::WithParamInterface<packages::WrongPackage> {};

TEST_P(WrongPackageTest, IsRefusedWithItsOwnFault) {
    Recipe recipe;
    // Each row edits a default recipe, which reads without a problem, so the row's own change is
    // what causes the fault.
    GetParam().change(recipe);
    const FirmwarePackage package = Open(recipe);
    EXPECT_EQ(package.problem.fault, GetParam().fault) << package.problem.message;
    if (GetParam().fault == PackageFault::None) {
        // Wrong only for the device it meets: the package itself reads well.
        EXPECT_FALSE(package.image.bytes.empty());
        return;
    }
    // The row holds a part of the message, not the whole text.
    EXPECT_NE(package.problem.message.find(GetParam().message), std::string::npos)
        << package.problem.message;
    // A refused package must hand out no bytes that a caller could go on to flash.
    EXPECT_TRUE(package.image.bytes.empty());
}

// The row's name becomes part of the test's name, so it has to be unique and made of characters
// GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, WrongPackageTest, testing::ValuesIn(packages::WrongPackages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
