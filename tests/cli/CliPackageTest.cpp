// "mervix-update update --image PACKAGE.cab" end to end against the simulated
// device: a signed package that fits is written after its release is shown;
// every wrong or hostile package ends the run with its own exit code and
// message, and nothing reaches the device beyond the version query that the
// fit needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "CliScenario.h"
#include "JsonObject.h"
#include "PackageRecipe.h"
#include "SimDevice.h"
#include "StandInImage.h"
#include "ToolProcess.h"

namespace {

using packages::Recipe;

// Builds a package from a recipe in the workshop's directory, runs the tool on it and reads the
// result back from the simulated flash. StartDevice has to come before Update and FlashImage,
// which both use sim_ unchecked.
class CliPackage : public Workshop {
  public:
    void SetUp() override {
        Workshop::SetUp();
        packages::MakeCertificates(*this);
    }

    // Starts a MERVIX-3G running v3.30 whose system trusts trusted.pem.
    void StartDevice() {
        // Replaces any device of an earlier call, so a test can start afresh for each row of a
        // table.
        sim_ = std::make_unique<SimDevice>(OptionsFor(Running("3.30")));
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        const auto certificates =
            std::filesystem::path(sim_->Root()) / "etc/mervix-updater/trusted-certificates";
        std::filesystem::create_directories(certificates);
        // copy_file throws if the target exists, so calling StartDevice again relies on each
        // SimDevice having a root of its own.
        std::filesystem::copy_file(Path("trusted.pem"), certificates / "trusted.pem");
    }

    // Writes the package anew for each call and passes the extra options after the image. The tool
    // gets the device's root, where StartDevice put the trusted certificate.
    ToolRun Update(const Recipe& recipe, std::vector<std::string> options = {}) {
        packages::MakePackage(*this, recipe);
        std::vector<std::string> arguments{"update", "--image", Path("package.cab").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunTool(arguments, sim_->Root());
    }

    // Returns the flash from 0x2000 on, where the image is written. For 8192 bytes the flash must
    // reach 0x4000; a shorter one gives an empty result, which then fails the comparison with the
    // expected image instead of reading past the end.
    std::vector<std::uint8_t> FlashImage(std::size_t size) {
        const std::vector<std::uint8_t> flash = sim_->Flash(0);
        if (flash.size() < 0x2000 + size) return {};
        return {flash.begin() + 0x2000, flash.begin() + 0x2000 + static_cast<std::ptrdiff_t>(size)};
    }

    // Null until StartDevice has run.
    std::unique_ptr<SimDevice> sim_;
};

TEST_F(CliPackage, SignedPackageThatFitsIsWrittenAfterItsReleaseIsShown) {
    // An ASSERT inside a helper only leaves the helper, so without this wrapper the test would go
    // on with a device that never started.
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    Recipe recipe;
    // Exactly the version the device runs, so this also shows that "at least" includes the version
    // itself.
    recipe.requiresAtLeast = "3.30";
    const ToolRun run = Update(recipe);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const auto available =
        std::find(lines.begin(), lines.end(), "Update available: v3.30 -> v3.34");
    ASSERT_NE(available, lines.end()) << run.out;
    // The release notes are expected on the very next line, so there must be one before it is
    // read.
    ASSERT_NE(available + 1, lines.end());
    EXPECT_EQ(*(available + 1), "What's new in v3.34: Fixes the radio after sleep.");
    EXPECT_EQ(lines.back(), "Updated to v3.34, confirmed by the device.");
    EXPECT_EQ(FlashImage(8192), standin::Generate(3, 34, 8192));
}

TEST_F(CliPackage, JsonCarriesTheRelease) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    const ToolRun run = Update(Recipe{}, {"--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Without this flag a run that prints no release event at all would pass, as the checks below
    // would simply never be reached.
    bool released = false;
    for (const std::string& line : Lines(run.out)) {
        const std::optional<JsonObject> event = ParseJsonObjectLine(line);
        ASSERT_TRUE(event) << line;
        if (TextOf(*event, "event") != "release") continue;
        released = true;
        EXPECT_EQ(TextOf(*event, "version"), "3.34");
        EXPECT_EQ(TextOf(*event, "date"), "2026-12-01");
        EXPECT_EQ(TextOf(*event, "urgency"), "high");
        EXPECT_EQ(TextOf(*event, "notes"), "Fixes the radio after sleep.");
        EXPECT_EQ(TextOf(*event, "package"), "com.mervix.board.firmware");
    }
    EXPECT_TRUE(released) << run.out;
}

// Each row spoils a good recipe in one way and names the option that lets it through. The run must
// then succeed, warn on the error output and still write the complete image.
TEST_F(CliPackage, OverridesWriteWhatTheChecksRefuseAndSaySo) {
    const struct {
        const char* name;
        std::function<void(Recipe&)> change;
        const char* option;
        // Looked for as a part of the error output, so a row may give just the beginning of the
        // message.
        const char* warning;
    } rows[] = {
        {"unsigned", [](Recipe& r) { r.signer = ""; }, "--allow-unsigned",
         "Warning: --allow-unsigned: The package is not signed"},
        {"another CA", [](Recipe& r) { r.signer = "stranger"; }, "--allow-unsigned",
         "Warning: --allow-unsigned: The package is signed by \"stranger\""},
        {"another model", [](Recipe& r) { r.guids = {"7378fe06-939a-50fe-b671-3033ec033e5e"}; },
         "--ignore-requirements",
         "Warning: --ignore-requirements: The package com.mervix.board.firmware 3.34 is for the "
         "MERVIX-4G, but this MERVIX-3G (hardware 1) runs v3.30; the package is written all the "
         "same."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new device for each row: the image a previous row wrote would otherwise satisfy the
        // flash check even if this row wrote nothing.
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        Recipe recipe;
        row.change(recipe);
        const ToolRun run = Update(recipe, {row.option});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(row.warning), std::string::npos) << run.err;
        EXPECT_EQ(FlashImage(8192), standin::Generate(3, 34, 8192));
    }
}

TEST_F(CliPackage, AlteredPackageIsRefusedEvenWithAllowUnsigned) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    Recipe recipe;
    // Swaps the firmware for that of another version once the signature exists, so the signature
    // is present but no longer fits the contents. That is a different case from a missing or
    // unknown signer, and --allow-unsigned does not cover it.
    recipe.afterSigning = [](const Workshop& w) {
        w.Write("firmware.bin", standin::Generate(3, 35, 8192));
    };
    const ToolRun run = Update(recipe, {"--allow-unsigned"});
    EXPECT_EQ(run.exitCode, 17) << run.err;
    EXPECT_NE(run.err.find("altered after signing"), std::string::npos) << run.err;
    // Not even the version query was sent, so the package was refused before the device was asked
    // anything.
    EXPECT_TRUE(SettledCommands(*sim_, 0, 0).empty());
}

// Takes the parameter through WithParamInterface because CliPackage is already a test fixture;
// TestWithParam would bring in a second testing::Test base.
class CliWrongPackage : public CliPackage,
                        public testing::WithParamInterface<packages::WrongPackage> {};

TEST_P(CliWrongPackage, EndsWithItsExitCodeAndMessageAndNothingWritten) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    Recipe recipe;
    GetParam().change(recipe);
    const ToolRun run = Update(recipe);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A package refused for itself touches no device; one refused for the
    // device it meets was checked against its version reply alone.
    const std::vector<std::string> expected = GetParam().fault == PackageFault::None
                                                  ? std::vector<std::string>{"ver;"}
                                                  : std::vector<std::string>{};
    // The expected count is 1 for a package refused because of the device and 0 for one refused
    // for itself; comparing the whole list also catches any command beyond those.
    EXPECT_EQ(SettledCommands(*sim_, 0, expected.size()), expected);
    EXPECT_EQ(sim_->Version(0), "3.30");
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, CliWrongPackage, testing::ValuesIn(packages::WrongPackages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
