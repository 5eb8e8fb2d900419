// scripts/make-firmware-package.sh: the package it makes is read and trusted
// by the updater and read by fwupdtool get-details with the same version,
// summary and notes, so the same file could go to a firmware service.
#include <gtest/gtest.h>

#include "PackageRecipe.h"
#include "StandInImage.h"
#include "package/FirmwarePackage.h"
#include "package/InstanceGuid.h"

namespace {

class MakePackageScript : public Workshop {
  public:
    void SetUp() override {
        // The base class must set up first, since the following calls write into the workshop.
        Workshop::SetUp();
        packages::MakeCertificates(*this);
        Write("app.bin", standin::Generate(3, 40, 8192));
        WriteText("notes.txt",
                  "Fixes the radio after sleep.\n\n- Faster start\n- Lower power use & more\n");
    }

    // Reads a package as the updater would, with trusted.pem as the one trusted certificate. The
    // tests sign as "vendor", whose certificate that authority issued.
    FirmwarePackage Open(const std::string& name) const {
        PackageReading reading;
        const auto trusted = Read("trusted.pem");
        reading.trustedCertificates = {std::string(trusted.begin(), trusted.end())};
        return ReadFirmwarePackage(Read(name), reading);
    }

    // MERVIX_SOURCE_DIR has to be a string literal, as it is joined to the next one by the
    // compiler.
    const std::string script_ = MERVIX_SOURCE_DIR "/scripts/make-firmware-package.sh";
};

TEST_F(MakePackageScript, MakesAPackageTheUpdaterTrusts) {
    Run(script_ +
        " --image app.bin --version 3.40 --notes notes.txt --certificate vendor.pem --key "
        "vendor.key --output made.cab --requires 3.30 --urgency high --date 2026-12-01 >/dev/null");
    const FirmwarePackage package = Open("made.cab");
    ASSERT_TRUE(package.problem.Ok()) << package.problem.message;
    EXPECT_EQ(package.signer, "vendor");
    // Generating the image again with the same arguments gives the expected bytes, so this relies
    // on standin::Generate giving the same result each time.
    EXPECT_EQ(package.image.bytes, standin::Generate(3, 40, 8192));
    const Metainfo& info = package.metainfo;
    EXPECT_EQ(info.release.version, "3.40");
    EXPECT_EQ(info.release.date, "2026-12-01");
    EXPECT_EQ(info.release.urgency, "high");
    // The blank line in notes.txt gives no note of its own, and the ampersand comes back as a
    // plain character, so it has to survive the trip through XML.
    EXPECT_EQ(info.release.notes,
              (std::vector<std::string>{"Fixes the radio after sleep.", "- Faster start",
                                        "- Lower power use & more"}));
    // With neither --model nor --hardware given, the package is for every MERVIX.
    EXPECT_EQ(info.providedGuids, std::vector<std::string>{packages::AnyMervixGuid});
    ASSERT_EQ(info.requirements.size(), 1u);
    EXPECT_EQ(info.requirements[0].compare, "ge");
    EXPECT_EQ(info.requirements[0].version, "3.30");
}

// Each option lengthens the instance id, and the package must then provide the GUID of the longer
// id alone. If the general GUID were still listed, the package would fit every MERVIX again.
TEST_F(MakePackageScript, ModelOrHardwareNarrowsTheDevices) {
    const struct {
        const char* option;
        const char* instanceId;
    } rows[] = {{"--model MERVIX-4G", "USB\\VID_2341&PID_804D&MODEL_MERVIX-4G"},
                {"--hardware 2", "USB\\VID_2341&PID_804D&HW_2"}};
    for (const auto& row : rows) {
        // Both rows write made.cab, so the second run has to replace the package of the first.
        Run(script_ +
            " --image app.bin --version 3.40 --notes notes.txt --certificate vendor.pem " +
            "--key vendor.key --output made.cab " + row.option + " >/dev/null");
        const FirmwarePackage package = Open("made.cab");
        ASSERT_TRUE(package.problem.Ok()) << package.problem.message;
        EXPECT_EQ(package.metainfo.providedGuids,
                  std::vector<std::string>{InstanceIdGuid(row.instanceId)})
            << row.option;
    }
}

TEST_F(MakePackageScript, FwupdtoolReadsItsVersionSummaryAndNotes) {
    Run(script_ +
        " --image app.bin --version 3.40 --notes notes.txt --certificate vendor.pem --key "
        "vendor.key --output made.cab >/dev/null");
    // fwupdtool keeps its cache and state in the workshop, not the user's home.
    const std::string details = Output(
        "HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD/cache\" XDG_STATE_HOME=\"$PWD/state\" "
        "NO_COLOR=1 fwupdtool get-details made.cab 2>/dev/null");
    // The labels include fwupdtool's column padding, so the spaces matter. The list items are
    // looked for without a bullet, because how that is drawn is up to fwupdtool.
    for (const char* expected :
         {"New version:      3.40", "Summary:          Firmware for the MERVIX board",
          "Fixes the radio after sleep.", "Faster start", "Lower power use & more",
          packages::AnyMervixGuid.c_str()})
        EXPECT_NE(details.find(expected), std::string::npos) << expected << "\n" << details;
}

TEST_F(MakePackageScript, RefusesWhatItCannotPackage) {
    const std::string common =
        " --notes notes.txt --certificate vendor.pem --key vendor.key --output made.cab";
    // The rows differ in what is wrong: a version with no minor part, an image called app.txt,
    // which the fixture does not write, and an urgency of "soon".
    for (const char* arguments : {" --image app.bin --version 3", " --image app.txt --version 3.40",
                                  " --image app.bin --version 3.40 --urgency soon"}) {
        // The trailing echo prints the script's exit status as text, which is why the expected
        // value ends in a newline.
        const std::string status =
            Output(script_ + arguments + common + " >/dev/null 2>&1; echo $?");
        EXPECT_EQ(status, "64\n") << arguments;
    }
    // Checked after all the runs: none of them may leave a package behind.
    EXPECT_FALSE(std::filesystem::exists(Path("made.cab")));
}

}  // namespace
