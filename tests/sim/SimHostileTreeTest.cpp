// Trees a hostile or broken system could show the updater: tty names carrying escape
// sequences, line ends and bytes that are not UTF-8, and a tty class directory that cannot be
// read even by root.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "SimPortClient.h"
#include "SimTreeView.h"

namespace {

// The label becomes the suffix of the test's name, which googletest limits to letters, digits and
// underscores; the raw bytes therefore stay in name and reach the output only through failure
// messages.
struct NameCase {
    const char* label;
    std::string name;
};

class SimHostileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SimHostileNameTest, TheDeviceAppearsAndAnswersUnderTheName) {
    const std::string& name = GetParam().name;
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.SetTtyName(0, name)) << sim.Error();
    EXPECT_EQ(sim.PortName(), "/dev/" + name);

    const TtyView view = ViewTty(sim.Root(), name);
    ASSERT_TRUE(view.present);
    EXPECT_EQ(view.vendorId, "2341\n");
    EXPECT_EQ(view.usbPath, "1-1.1");
    // The chosen name replaces the numbered one; the device must not be visible under both.
    EXPECT_FALSE(ViewTty(sim.Root(), "ttyACM0").present);
    SimPortClient port;
    ASSERT_TRUE(port.Open(sim.Root() + "/dev/" + name));
    // The count is the full length of the expected reply, with the command at its front and the
    // carriage return at its end. A smaller count would leave bytes behind for the next exchange.
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.30, HW 1\r");

    // The name survives a restart into the bootloader.
    EXPECT_EQ(port.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader));
    EXPECT_EQ(sim.PortName(), "/dev/" + name);
    EXPECT_EQ(ViewTty(sim.Root(), name).productId, "004d\n");

    ASSERT_TRUE(sim.SetTtyName(0, ""));
    EXPECT_EQ(sim.PortName(), "/dev/ttyACM0");
    EXPECT_FALSE(ViewTty(sim.Root(), name).present);
}

// The last two cases need care when edited: \xc3 starts a two-byte UTF-8 sequence that the bracket
// cannot complete, and the doubled backslash puts the four characters \x41 into the name, not the
// letter A.
const NameCase NameCases[] = {
    {"ClearScreenAndTitle", "ttyACM\x1b[2J\x1b]0;owned\x07"},
    {"CarriageReturn", "ttyACM0\rMERVIX-3G v3.33 on COM5 - connected"},
    {"LineFeed", "ttyACM0\nforged line"},
    {"NotUtf8", "tty\xff\xfe\xc3("},
    {"BlanksAndBackslash", "tty ACM\\x41 0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SimHostileNameTest, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The parameterized tests run under the suite name Cases/SimHostileNameTest, so this plain TEST
// can use the bare name without mixing two fixtures in one suite.
TEST(SimHostileNameTest, NamesNoKernelWouldGiveAreRefused) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    for (const std::string name : {"../evil", "tty/ACM0", ".", ".."})
        EXPECT_FALSE(sim.SetTtyName(0, name)) << name;
    // The explicit length of 7 keeps the NUL and what follows it; built from the literal alone,
    // the string would end after "tty".
    EXPECT_FALSE(sim.SetTtyName(0, std::string("tty\0ACM", 7)));
    // A refused name leaves the port with the name it had.
    EXPECT_EQ(sim.PortName(), "/dev/ttyACM0");
}

// The events carry a hostile name escaped, bytes above 0x7F as \u00XX.
TEST(SimHostileNameTest, EventsCarryTheNameEscaped) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.SetTtyName(0, "tty\x1b\n\xff"));
    std::ifstream in(sim.EventsPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A line feed written raw would split its record in two, so the count of three checks the
    // escaping as well. The last line is the plug under the new name.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("\"event\":\"plug\""), std::string::npos);
    EXPECT_NE(lines[2].find("\"tty\":\"tty\\u001b\\n\\u00ff\""), std::string::npos) << lines[2];
}

// Each fault puts something other than a directory at the class path. Permission bits would not
// do, because root passes over them and the tests may run as root.
struct SysfsCase {
    const char* label;
    SimSysfs fault;
    int expectedErrno;
};

class SimUnreadableTreeTest : public ::testing::TestWithParam<SysfsCase> {};

// The errno of opening the tty class directory, 0 when it opens.
int OpenClassDir(const std::string& root) {
    DIR* dir = opendir((root + "/sys/class/tty").c_str());
    if (dir == nullptr) return errno;
    closedir(dir);
    return 0;
}

TEST_P(SimUnreadableTreeTest, ClassDirectoryFailsToOpenWhateverThePrivileges) {
    const SysfsCase& c = GetParam();
    SimOptions options;
    options.devices = 2;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.SetSysfs(c.fault));
    EXPECT_EQ(OpenClassDir(sim.Root()), c.expectedErrno);

    // Devices come and go meanwhile, and the tree shows them once it is readable again.
    ASSERT_TRUE(sim.Unplug(0));
    ASSERT_TRUE(sim.Replug(1));
    EXPECT_EQ(sim.PortName(1), "/dev/ttyACM0");
    ASSERT_TRUE(sim.SetSysfs(c.fault)) << "setting it twice changes nothing";
    EXPECT_EQ(OpenClassDir(sim.Root()), c.expectedErrno);

    ASSERT_TRUE(sim.SetSysfs(SimSysfs::Readable));
    EXPECT_EQ(OpenClassDir(sim.Root()), 0);
    // The USB path tells the devices apart where the tty name no longer does: ttyACM0 now leads to
    // the second hub port, the one of device 1.
    EXPECT_EQ(ViewTty(sim.Root(), "ttyACM0").usbPath, "1-1.2");
    EXPECT_FALSE(ViewTty(sim.Root(), "ttyACM1").present);
    // Device 0 finds ttyACM0 taken and gets ttyACM1, while its USB path stays that of the first
    // hub port.
    ASSERT_TRUE(sim.Plug(0));
    EXPECT_EQ(ViewTty(sim.Root(), "ttyACM1").usbPath, "1-1.1");
}

const SysfsCase SysfsCases[] = {
    {"PlainFileInItsPlace", SimSysfs::NotADirectory, ENOTDIR},
    {"LinkToItself", SimSysfs::LinkLoop, ELOOP},
};

INSTANTIATE_TEST_SUITE_P(Cases, SimUnreadableTreeTest, ::testing::ValuesIn(SysfsCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SimUnreadableTreeTest, OneFaultGivesWayToAnother) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.SetSysfs(SimSysfs::NotADirectory));
    // The second fault is set straight over the first, with no readable state between them; the
    // errno must then be that of the link loop.
    ASSERT_TRUE(sim.SetSysfs(SimSysfs::LinkLoop));
    EXPECT_EQ(OpenClassDir(sim.Root()), ELOOP);
    ASSERT_TRUE(sim.SetSysfs(SimSysfs::Readable));
    EXPECT_TRUE(ViewTty(sim.Root(), "ttyACM0").present);
}

}  // namespace
