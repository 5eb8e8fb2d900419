// Reads the line settings back from the device side of a pseudo-terminal:
// the master reports the termios of its slave. Uses the kernel's termios2,
// so <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "PtyPeer.h"
#include "serial/ComPort.h"

// Open alone is expected to apply all these settings; the test sets none itself, so a default that
// Open left in place would show here.
TEST(LineSettings, Raw256000EightNOneWithoutFlowControl) {
    PtyPeer peer;
    ComPort port;
    port.SetPort(peer.SlavePath());
    port.Open();

    struct termios2 settings {};
    ASSERT_EQ(ioctl(peer.MasterFd(), TCGETS2, &settings), 0);

    // BOTHER says that the speed stands as a plain number in c_ospeed and c_ispeed, which is
    // needed because 256000 has no B constant of its own.
    EXPECT_EQ(settings.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
    EXPECT_EQ(settings.c_ospeed, 256000u);
    EXPECT_EQ(settings.c_ispeed, 256000u);
    // CSIZE covers several bits, so the field is compared as a whole and does not fit the table of
    // single flags below.
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    struct Flag {
        const char* name;
        tcflag_t field;
        tcflag_t mask;
        bool expectSet;
    };
    // Apart from CLOCAL and CREAD each flag must be off: those listed would change, drop or hold
    // back bytes, or alter the framing.
    const Flag flags[] = {
        {"PARENB", settings.c_cflag, PARENB, false},   {"CSTOPB", settings.c_cflag, CSTOPB, false},
        {"CRTSCTS", settings.c_cflag, CRTSCTS, false}, {"CLOCAL", settings.c_cflag, CLOCAL, true},
        {"CREAD", settings.c_cflag, CREAD, true},      {"IXON", settings.c_iflag, IXON, false},
        {"IXOFF", settings.c_iflag, IXOFF, false},     {"IXANY", settings.c_iflag, IXANY, false},
        {"INPCK", settings.c_iflag, INPCK, false},     {"PARMRK", settings.c_iflag, PARMRK, false},
        {"ISTRIP", settings.c_iflag, ISTRIP, false},   {"ICRNL", settings.c_iflag, ICRNL, false},
        {"INLCR", settings.c_iflag, INLCR, false},     {"IGNCR", settings.c_iflag, IGNCR, false},
        {"BRKINT", settings.c_iflag, BRKINT, false},   {"OPOST", settings.c_oflag, OPOST, false},
        {"ICANON", settings.c_lflag, ICANON, false},   {"ECHO", settings.c_lflag, ECHO, false},
        {"ISIG", settings.c_lflag, ISIG, false},       {"IEXTEN", settings.c_lflag, IEXTEN, false},
    };
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        EXPECT_EQ((flag.field & flag.mask) != 0, flag.expectSet);
    }
    // With these two values a blocking read returns as soon as one byte is there and uses no
    // timer.
    EXPECT_EQ(settings.c_cc[VMIN], 1);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}
