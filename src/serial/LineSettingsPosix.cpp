#include "serial/LineSettingsPosix.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace {
constexpr unsigned BitsPerSecond = 256000;
}

int ApplyLineSettings(int fd) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return errno;

    // Raw: no input translation, parity checking, break handling or
    // software flow control; every byte, NUL included, is delivered as is.
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    // 8 data bits, no parity, 1 stop bit, no hardware flow control, modem
    // status lines ignored; the speed is given as a number (BOTHER) for both
    // directions because 256000 has no Bxxx constant.
    settings.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = BitsPerSecond;
    settings.c_ospeed = BitsPerSecond;
    // With the non-blocking handle a read returns at once with what has
    // arrived. VMIN 1 (not 0) makes an empty queue read as EAGAIN, so that
    // a read of 0 bytes can only mean end of file: the device hung up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;

    if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
    return 0;
}
