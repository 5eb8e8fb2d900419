// "mervix-update update" end to end against the simulated device: every end
// of the update reached by its cause, with its exit code, its output and
// what the device holds afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CliOnDevice.h"
#include "CliScenario.h"

namespace {

struct UpdateCase {
    const char* name;
    DeviceSetup device;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> out;  // standard output, line by line
    const char* errPart;           // part of the failure sentence; "" for none
    const char* versionAfter;      // what the device reports afterwards; "" not checked
    // A lower bound in milliseconds, set slightly under the limit the tool reports: 9500 for its
    // 10 seconds, 1900 for its 2 seconds. With 0 the check passes at once.
    long long atLeastMs;           // the wait the cause implies
};

// The standard output of the rows that fail after the offer. It must stay defined above
// kUpdateCases: both are built at start-up in the order they are written here, and the rows copy
// from it.
const std::vector<std::string> kOffered = {"MERVIX-3G v3.30 on %port% - connected",
                                           "Update available: v3.30 -> v3.33"};

// Reads the file byte for byte; stream buffer iterators do not skip white space as formatted
// reading would. A file that cannot be opened gives an empty vector, which the size check in the
// test on successful updates catches.
std::vector<std::uint8_t> CarriedImage() {
    std::ifstream file(MERVIX_IMAGE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// GoogleTest finds this overload through the argument's namespace and prints the row name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdate : public CliOnDevice<UpdateCase> {};

TEST_P(CliUpdate, EndsWithTheCodeOfItsCause) {
    const UpdateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunAgainstDevice(c.device, c.arguments));

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(Lines(run.out), WithPort(c.out, port)) << run.err;
    EXPECT_GE(run.elapsedMs, c.atLeastMs);
    // Code 5 is the end with nothing to do: its explanation is expected on standard output, so
    // standard error is not examined for it.
    if (c.exitCode != 5) {
        const std::vector<std::string> errLines = Lines(run.err);
        // Calling back() on an empty vector is undefined, so the test has to stop here when
        // nothing was written to standard error.
        ASSERT_FALSE(errLines.empty());
        // The last line alone is searched, because progress lines may come before the failure
        // sentence on the same stream.
        EXPECT_NE(errLines.back().find(c.errPart), std::string::npos) << run.err;
        // Codes 6 to 10 are failures between the request for the bootloader and the checksum. Code
        // 11 concerns the device's return after that, so the sentence about running the update
        // again is not demanded there.
        if (c.exitCode >= 6 && c.exitCode <= 10) {
            // A failed update ends with the tool's own way to try again.
            EXPECT_NE(errLines.back().find(" run \"mervix-update update\" again"),
                      std::string::npos)
                << run.err;
        }
    }
    if (*c.versionAfter != '\0') {
        EXPECT_TRUE(sim->WaitVersion(c.versionAfter, 0, 5000));
    }
    // Codes 2 to 5 end before the bootloader is requested. An empty command list passes too, since
    // the loop then has nothing to compare.
    if (c.exitCode <= 5) {
        // Nothing but the version query when no update runs.
        for (const std::string& command : SettledCommands(*sim, 0, 0)) EXPECT_EQ(command, "ver;");
    }
}

// One code can cover several causes: 9 stands for a missing confirmation of the erase or of a
// block, 10 for a wrong or an unreadable checksum. The fault counts copies from 0 and the message
// counts blocks from 1, so missing@3 is reported as block 4. In UpToDate the two adjacent literals
// join into one expected line. ReturnsWithAnotherVersion fixes the reply at 3.30, so the same
// version shows before and after the update and the run ends with 11.
const UpdateCase kUpdateCases[] = {
    {"NotDetected",
     Unplugged(),
     {"update"},
     2,
     {"MERVIX not detected"},
     "No MERVIX was found, so nothing was updated.",
     "",
     0},
    {"Multiple",
     Devices(2),
     {"update"},
     3,
     {"ERROR: Multiple MERVIX found"},
     "Choose one with --device PATH, or update every one with --all.",
     "",
     0},
    {"CannotConnect",
     WithFault("no-echo"),
     {"update"},
     4,
     {"MERVIX on %port% - cannot connect"},
     "could not be opened or the device did not answer",
     "3.30",
     0},
    {"UpToDate",
     Running("3.33"),
     {"update"},
     5,
     {"MERVIX-3G v3.33 on %port% - connected", "Up to date",
      "Nothing was written: the device runs v3.33 and the image is v3.33. To write it anyway "
      "(the same or an older version), run \"mervix-update update --downgrade\"."},
     "",
     "3.33",
     0},
    {"BootloaderNotEntered",
     WithFault("rst-refused"),
     {"update"},
     6,
     kOffered,
     "Error entering bootloader to upgrade firmware!",
     "3.30",
     0},
    {"NoBootloaderPort",
     WithFault("no-bootloader"),
     {"update"},
     7,
     kOffered,
     "no bootloader port appeared within 10 seconds",
     "",
     9500},
    {"BootloaderPortNotOpened",
     WithFault("boot-unopenable=5000"),
     {"update"},
     8,
     kOffered,
     "could not be opened within 2 seconds",
     "",
     1900},
    {"EraseNotAcknowledged",
     WithFault("ack-x=wrong"),
     {"update"},
     9,
     kOffered,
     "did not confirm erasing",
     "",
     0},
    {"CopyOfBlock4NotAcknowledged",
     WithFault("ack-ycopy=missing@3"),
     {"update"},
     9,
     kOffered,
     "did not confirm writing block 4 of 18",
     "",
     900},
    {"ChecksumMismatch",
     WithFault("z-reply=wrong"),
     {"update"},
     10,
     kOffered,
     "does not match the firmware image",
     "",
     0},
    {"ChecksumReplyShort",
     WithFault("z-reply=short"),
     {"update"},
     10,
     kOffered,
     "did not answer the checksum request with a readable checksum",
     "",
     900},
    {"ReturnsWithAnotherVersion",
     WithFault("ver-reply=SW 3.30, HW 1\\r"),
     {"update"},
     11,
     {"MERVIX-3G v3.30 on %port% - connected", "Update available: v3.30 -> v3.33",
      "MERVIX-3G v3.30 on %port% - connected"},
     "came back with firmware v3.30 instead of v3.33",
     "",
     0},
    {"DeviceDoesNotReturn",
     WithFault("no-app-return"),
     {"update"},
     11,
     kOffered,
     "did not come back on its application port within 15 seconds",
     "",
     14900},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUpdate, testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The successful ends: the device comes back with the carried image in its
// flash and reports the carried version; progress goes to standard error
// block by block.
struct UpdatedCase {
    const char* name;
    DeviceSetup device;
    std::vector<std::string> arguments;
    std::vector<std::string> out;
};

void PrintTo(const UpdatedCase& c, std::ostream* os) {
    *os << c.name;
}

// A fixture takes one parameter type, so the successful rows need their own; they carry no exit
// code because it must be 0 for each.
class CliUpdated : public CliOnDevice<UpdatedCase> {};

TEST_P(CliUpdated, WritesTheCarriedImageAndConfirmsTheVersion) {
    const UpdatedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunAgainstDevice(c.device, c.arguments));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out), WithPort(c.out, port)) << run.err;
    // Read without waiting: when the tool ends with 0, the device must already be back and report
    // the new version.
    EXPECT_EQ(sim->Version(0), "3.33");

    const std::vector<std::uint8_t> image = CarriedImage();
    // The progress figures below depend on this size: 17 blocks of 4096 bytes make 69632, and the
    // remaining 3200 bytes make block 18. An image of another size needs new figures here and in
    // the progress checks.
    ASSERT_EQ(image.size(), 72832u);
    const std::vector<std::uint8_t> flash = sim->Flash(0);
    // std::equal does not check the end of the second range, so the flash must reach at least 8192
    // + 72832 = 81024 bytes before the comparison.
    ASSERT_GE(flash.size(), 0x2000 + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x2000));

    const std::vector<std::string> err = Lines(run.err);
    std::vector<std::string> progress;
    for (const std::string& line : err) {
        if (line.starts_with("block ")) progress.push_back(line);
    }
    ASSERT_EQ(progress.size(), 18u) << run.err;
    EXPECT_EQ(progress.front(), "block 1/18 written: 4096/72832 bytes");
    // The count ends at the image size, not at 18 * 4096 = 73728, because the last block is
    // shorter.
    EXPECT_EQ(progress.back(), "block 18/18 written: 72832/72832 bytes");
}

const UpdatedCase kUpdatedCases[] = {
    {"OlderFirmware",
     Running("3.30"),
     {"update"},
     {"MERVIX-3G v3.30 on %port% - connected", "Update available: v3.30 -> v3.33",
      "MERVIX-3G v3.33 on %port% - connected", "Updated to v3.33, confirmed by the device."}},
    {"NewerFirmwareWithDowngrade",
     Running("4.1", 2),
     {"update", "--downgrade"},
     {"MERVIX-4G v4.1 on %port% - connected", "Update available: v4.1 -> v3.33",
      "MERVIX-4G v3.33 on %port% - connected", "Updated to v3.33, confirmed by the device."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUpdated, testing::ValuesIn(kUpdatedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
