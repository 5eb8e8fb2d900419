// --json: every line of standard output is one JSON object; the first is the
// status, progress objects count blocks and bytes up, and the last is the
// end carrying the exit code.
#include <gtest/gtest.h>

#include "CliOnDevice.h"
#include "CliScenario.h"
#include "JsonObject.h"

namespace {

// One run of the tool and what its output must say. Texts may hold %port%, as the device's port is
// known only once the run has been set up.
struct JsonCase {
    const char* name;
    DeviceSetup device;
    std::vector<std::string> arguments;
    int exitCode;
    const char* end;           // the end's name
    const char* firstStatus;   // text of the first status object
    const char* firstVersion;  // its version field: numbers only, "" when not connected
    int progressObjects;       // blocks reported written
};

// GoogleTest finds this by the parameter's type, so it must stay in the same namespace as
// JsonCase. Without it, a failure would show the case as raw bytes.
void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class CliJson : public CliOnDevice<JsonCase> {};

TEST_P(CliJson, OneObjectPerLineEndingWithTheExitCode) {
    const JsonCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunAgainstDevice(c.device, c.arguments));

    EXPECT_EQ(run.exitCode, c.exitCode);
    // Holds for the failing cases too: with --json the reason is told in the end object and not on
    // standard error.
    EXPECT_EQ(run.err, "");
    std::vector<JsonObject> objects;
    for (const std::string& line : Lines(run.out)) {
        const auto object = ParseJsonObjectLine(line);
        ASSERT_TRUE(object) << line;
        for (const auto& [key, value] : *object) EXPECT_TRUE(IsSnakeCaseKey(key)) << line;
        objects.push_back(*object);
    }
    // With at least two objects, the first and the last are different ones, and front() and back()
    // are valid.
    ASSERT_GE(objects.size(), 2u) << run.out;

    EXPECT_EQ(TextOf(objects.front(), "event"), "status");
    EXPECT_EQ(TextOf(objects.front(), "message"), WithPort(c.firstStatus, port));
    EXPECT_EQ(TextOf(objects.front(), "version"), c.firstVersion);
    EXPECT_EQ(TextOf(objects.back(), "event"), "end");
    EXPECT_EQ(TextOf(objects.back(), "end"), c.end);
    EXPECT_EQ(NumberOf(objects.back(), "exit_code"), run.exitCode);

    long long lastBlock = 0;
    long long lastBytes = 0;
    int progressObjects = 0;
    // Stops before the last object, which is the end itself, so an end found in this loop came too
    // early.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        EXPECT_NE(TextOf(objects[i], "event"), "end") << "object " << i;
        if (TextOf(objects[i], "event") != "progress") continue;
        ++progressObjects;
        // Blocks count from 1 without gaps or repeats, since lastBlock starts at 0. Bytes must
        // grow with each object, the first being above 0.
        EXPECT_EQ(NumberOf(objects[i], "block"), lastBlock + 1);
        EXPECT_GT(NumberOf(objects[i], "bytes"), lastBytes);
        EXPECT_EQ(NumberOf(objects[i], "blocks"), 18);
        EXPECT_EQ(NumberOf(objects[i], "total"), 72832);
        EXPECT_EQ(TextOf(objects[i], "phase"), "writing");
        lastBlock = NumberOf(objects[i], "block");
        lastBytes = NumberOf(objects[i], "bytes");
    }
    EXPECT_EQ(progressObjects, c.progressObjects);
    // Only a run that reported all 18 blocks must have reached the full 72832 bytes.
    // BlockNotAcknowledged stops at 5, and UpToDate writes none.
    if (progressObjects == 18) {
        EXPECT_EQ(lastBytes, 72832);
    }
}

// The option stands before the command in some rows and after it in others, and both must work.
// ChecksumMismatch still expects 18 progress objects, because its failure comes after the last
// block.
const JsonCase kJsonCases[] = {
    {"Updated",
     Running("3.30"),
     {"--json", "update"},
     0,
     "updated",
     "MERVIX-3G v3.30 on %port% - connected",
     "3.30",
     18},
    {"ChecksumMismatch",
     WithFault("z-reply=wrong"),
     {"update", "--json"},
     10,
     "checksum-mismatch",
     "MERVIX-3G v3.30 on %port% - connected",
     "3.30",
     18},
    {"BlockNotAcknowledged",
     WithFault("ack-ysrc=wrong@5"),
     {"update", "--json"},
     9,
     "block-not-acknowledged",
     "MERVIX-3G v3.30 on %port% - connected",
     "3.30",
     5},
    {"UpToDate",
     Running("3.33"),
     {"--json", "update"},
     5,
     "up-to-date",
     "MERVIX-3G v3.33 on %port% - connected",
     "3.33",
     0},
    {"StatusNotDetected",
     Unplugged(),
     {"--json", "status"},
     2,
     "not-detected",
     "MERVIX not detected",
     "",
     0},
};

// Uses the case's name as the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliJson, testing::ValuesIn(kJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
