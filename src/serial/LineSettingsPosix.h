#pragma once

// Puts an open tty into the device's line settings: raw, 256000 bit/s, 8N1,
// no flow control, reads that return at once. Kept apart from the rest of
// the port because the kernel's termios2 header clashes with <termios.h>.
// Returns 0, or the errno of the failing call.
int ApplyLineSettings(int fd);
