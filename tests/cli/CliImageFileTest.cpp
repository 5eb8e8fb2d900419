// "mervix-update update --image FILE" end to end against the simulated device:
// a developer's image in each form reaches the flash as it is, and a bad or
// unversioned file ends the run before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliScenario.h"
#include "ImageFileDirectory.h"
#include "ImageWriters.h"
#include "SimDevice.h"
#include "StandInImage.h"
#include "ToolProcess.h"
#include "common/OutsideText.h"

namespace {

// 8192 bytes is 0x2000, so an image placed at 0x2000 fills the flash addresses 0x2000 to 0x3FFF.
constexpr std::size_t kImageSize = 8192;

class CliImageFile : public ImageFileDirectory {
  protected:
    using ImageFileDirectory::Write;
    // Takes the characters over byte for byte and passes them to the base class's Write. The
    // using-declaration above is needed for this: without it, this overload would hide the base's
    // byte-vector form and the inner call would not compile.
    std::string Write(const std::string& name, const std::string& text) {
        return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Starts a device with v3.30, runs the tool and keeps both for the checks.
    void Run(const std::vector<std::string>& arguments) {
        // Each call replaces the device, so a test that runs the tool twice starts the second run
        // on v3.30 again, and flash and commands read afterwards belong to the latest run.
        sim_ = std::make_unique<SimDevice>(OptionsFor(Running("3.30")));
        // A failed ASSERT leaves just this helper, not the test that called it. That is why the
        // tests wrap each call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on to check a
        // run that never happened.
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        run_ = RunTool(arguments, sim_->Root());
        ASSERT_FALSE(run_.timedOut);
    }

    // Reads size bytes from 0x2000 on. For an 8192-byte image the flash must hold at least 0x4000
    // bytes; a shorter one gives an empty result, so the comparison fails instead of reading past
    // the end.
    std::vector<std::uint8_t> FlashImage(std::size_t size) {
        const std::vector<std::uint8_t> flash = sim_->Flash(0);
        if (flash.size() < 0x2000 + size) return {};
        return {flash.begin() + 0x2000, flash.begin() + 0x2000 + static_cast<std::ptrdiff_t>(size)};
    }

    // Null until Run has been called, so FlashImage and the command checks must come after it. The
    // device is kept when the tool has ended because the tests then read its flash.
    std::unique_ptr<SimDevice> sim_;
    ToolRun run_;
};

TEST_F(CliImageFile, EachFormReachesTheFlashAsItIs) {
    const std::vector<std::uint8_t> image = standin::Generate(3, 34, kImageSize);
    const struct {
        std::string name;
        std::vector<std::uint8_t> content;
    } files[] = {
        {"app.bin", image},
        {"app.hex",
         [&] {
             // The text needs a name of its own: begin and end must come from the same string,
             // which two separate WriteHex calls would not give.
             const std::string hex = imagefiles::WriteHex({{0x2000, image}});
             return std::vector<std::uint8_t>(hex.begin(), hex.end());
         }()},
        {"app.elf", imagefiles::WriteElf({{1, 0x2000, 0x2000, image, 0}})},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // No version is given on the command line, so the v3.34 expected below has to come out of
        // the file's content in all three forms.
        ASSERT_NO_FATAL_FAILURE(Run({"update", "--image", Write(file.name, file.content)}));
        EXPECT_EQ(run_.exitCode, 0) << run_.err;
        EXPECT_EQ(Lines(run_.out).back(), "Updated to v3.34, confirmed by the device.");
        EXPECT_NE(run_.out.find("Update available: v3.30 -> v3.34"), std::string::npos);
        // The comparison is with the raw image, not with the file, so the HEX text and the ELF
        // headers must have been taken off on the way.
        EXPECT_EQ(FlashImage(image.size()), image);
    }
}

TEST_F(CliImageFile, GivenVersionOverridesTheMarker) {
    // The device reports what its flash's marker says, so a wrong version
    // given by hand shows as a device that came back with another version.
    const std::string path = Write("app.bin", standin::Generate(3, 34, kImageSize));
    // The tool offers 3.40 because the option wins over the marker. The written image still
    // carries 3.34, the device comes back with that, and 3.34 against 3.40 ends the run with code
    // 11.
    ASSERT_NO_FATAL_FAILURE(Run({"update", "--image", path, "--image-version", "3.40"}));
    EXPECT_NE(run_.out.find("Update available: v3.30 -> v3.40"), std::string::npos) << run_.out;
    EXPECT_EQ(run_.exitCode, 11) << run_.err;
    EXPECT_NE(run_.err.find("came back with firmware v3.34 instead of v3.40"), std::string::npos)
        << run_.err;

    // A version no newer than the device's offers nothing.
    ASSERT_NO_FATAL_FAILURE(Run({"update", "--image", path, "--image-version", "3.30"}));
    EXPECT_EQ(run_.exitCode, 5) << run_.err;
    // The device was asked for its version and sent nothing else: the comparison of 3.30 with 3.30
    // ended the run.
    EXPECT_EQ(sim_->ReceivedCommands(0), std::vector<std::string>{"ver;"});
}

TEST_F(CliImageFile, AnImageWithoutVersionIsWrittenOnlyWhenAskedTo) {
    std::vector<std::uint8_t> image = standin::Generate(3, 34, kImageSize);
    // Zeroes the 16 marker bytes and leaves the rest of the image alone, so the version is the one
    // thing missing.
    std::fill(image.begin() + standin::MarkerOffset, image.begin() + standin::MarkerOffset + 16, 0);
    const std::string path = Write("app.bin", image);

    ASSERT_NO_FATAL_FAILURE(Run({"update", "--image", path}));
    EXPECT_EQ(run_.exitCode, 14);
    EXPECT_NE(run_.err.find("names no version"), std::string::npos) << run_.err;
    // Not even "ver;" was sent: the missing version is found in the file before the device is
    // spoken to, unlike the run above that ends with code 5.
    EXPECT_TRUE(sim_->ReceivedCommands(0).empty());

    // The same file goes through with --downgrade, which accepts an image whose version cannot be
    // compared with the device's.
    ASSERT_NO_FATAL_FAILURE(Run({"update", "--downgrade", "--image", path}));
    EXPECT_EQ(run_.exitCode, 0) << run_.err;
    EXPECT_NE(run_.out.find("Update available: v3.30 -> an image of unknown version"),
              std::string::npos)
        << run_.out;
    // Without a marker the device falls back to the version it had.
    EXPECT_EQ(Lines(run_.out).back(),
              "Written and verified; the device came back and reports v3.30.");
    EXPECT_EQ(FlashImage(image.size()), image);
}

TEST_F(CliImageFile, BadFilesEndTheRunBeforeTheDeviceIsTouched) {
    const std::vector<std::uint8_t> image = standin::Generate(3, 34, kImageSize);
    std::string badChecksum = imagefiles::WriteHex({{0x2000, image}});
    badChecksum[badChecksum.find('\n', badChecksum.find('\n') + 1) - 1] =
        badChecksum[badChecksum.find('\n', badChecksum.find('\n') + 1) - 1] == '0' ? '1' : '0';
    std::vector<std::uint8_t> bigEndian = imagefiles::WriteElf({{1, 0x2000, 0x2000, image, 0}});
    // Byte 5 of an ELF file names its byte order, and 2 means big-endian. The remaining fields
    // stay as written, so this byte alone must cause the refusal.
    bigEndian[5] = 2;

    const struct {
        std::string path;
        const char* message;
    } files[] = {
        {Write("checksum.hex", badChecksum), "line 2: checksum 0x"},
        {Write("big.elf", bigEndian), "not little-endian"},
        {Write("empty.bin", std::vector<std::uint8_t>{}), "holds no bytes"},
        {Write("at4000.hex", imagefiles::WriteHex({{0x4000, image}})), "not at the application"},
        {(dir_ / "missing.bin").string(), "does not exist"},
        // A name that would clear the terminal is shown escaped.
        {(dir_ / "missing\x1b[2J\n.bin").string(), "does not exist"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        // A missing version would not stop a run with --downgrade, as the test before shows, so
        // code 14 here comes from the file itself.
        ASSERT_NO_FATAL_FAILURE(Run({"update", "--downgrade", "--image", file.path}));
        EXPECT_EQ(run_.exitCode, 14);
        // The expected path goes through PrintableText as well, because the last name holds an
        // escape character and a line break that must not appear raw in the message.
        EXPECT_NE(run_.err.find("The image file " + PrintableText(file.path) +
                                " cannot be used, so nothing was sent to the device."),
                  std::string::npos)
            << run_.err;
        EXPECT_NE(run_.err.find(file.message), std::string::npos) << run_.err;
        EXPECT_EQ(run_.err.find('\x1b'), std::string::npos) << run_.err;
        // The refusal comes before any status line, so standard output stays empty and the whole
        // explanation is on standard error.
        EXPECT_TRUE(run_.out.empty()) << run_.out;
        EXPECT_TRUE(sim_->ReceivedCommands(0).empty());
    }
}

TEST_F(CliImageFile, ImageOptionsOutsideAnUpdateAreUsageErrors) {
    const std::string path = Write("app.bin", standin::Generate(3, 34, kImageSize));
    // In order: the option on another command, no file name, a version without an image, a version
    // without its second number, one that is not a number, and the option given twice.
    const std::vector<std::string> misuses[] = {
        {"status", "--image", path},
        {"update", "--image"},
        {"update", "--image-version", "3.34"},
        {"update", "--image", path, "--image-version", "3"},
        {"update", "--image", path, "--image-version", "3.x"},
        {"update", "--image", path, "--image", path},
    };
    for (const auto& arguments : misuses) {
        // No simulated device is started here, and the tool is given the directory of the image
        // files instead. Code 64 therefore has to come from the arguments alone.
        const ToolRun run = RunTool(arguments, dir_.string());
        EXPECT_EQ(run.exitCode, 64) << arguments.size();
    }
}

}  // namespace
