#include "cli/Arguments.h"

std::string CommandHelpText(CliCommand command) {
    switch (command) {
        case CliCommand::Status:
            return "usage: mervix-update [-q|-v] [--json] status [--device PATH] [--downgrade]\n"
                   "\n"
                   "Looks for the device once, connects, and prints its status as the window's\n"
                   "status bar shows it (\"MERVIX-3G v3.30 on /dev/ttyACM0 - connected\") and,\n"
                   "when connected, whether an update is offered.\n"
                   "\n"
                   "  --device PATH\n"
                   "               the device on this USB port (see mervix-update list)\n"
                   "  --downgrade  offer the update whatever the device's version\n"
                   "  --json       one JSON object per line on standard output\n"
                   "  -q, --quiet  print only the result and errors\n"
                   "  -v, --verbose\n"
                   "               also every exchange with the device on standard error\n"
                   "\n"
                   "Exit code 0 when connected; see mervix-update --help for the others.\n";
        case CliCommand::Update:
            return "usage: mervix-update [-q|-v] [--json] update [--device PATH | --all]\n"
                   "                     [--downgrade] [--image FILE [--image-version X.Y]]\n"
                   "\n"
                   "Connects to the device and, when its firmware is older than the carried\n"
                   "image, restarts it into its bootloader, writes the image, compares the\n"
                   "checksums and resets it; then waits up to 15 s for the device to come back\n"
                   "and checks that it reports the new version.\n"
                   "\n"
                   "  --device PATH\n"
                   "               the device on this USB port (see mervix-update list)\n"
                   "  --all        every attached device at once\n"
                   "  --downgrade  write whatever the device's version (also /DOWNGRADE)\n"
                   "  --image FILE write this image file (.bin, .hex or .elf) instead\n"
                   "  --image-version X.Y\n"
                   "               the image file's version\n"
                   "  --json       one JSON object per line on standard output\n"
                   "  -q, --quiet  print only the result and errors\n"
                   "  -v, --verbose\n"
                   "               also every exchange with the device on standard error\n"
                   "\n"
                   "Exit code 0 when the device came back with the new version; see\n"
                   "mervix-update --help for the others.\n";
        case CliCommand::Verify:
            return "usage: mervix-update [-q|-v] [--json] verify [--device PATH | --all]\n"
                   "                     [--image FILE]\n"
                   "\n"
                   "Checks that the device's flash holds the carried image (or the image file)\n"
                   "without writing it: restarts the device into its bootloader (a device\n"
                   "waiting there already is not asked), compares the device's checksum over\n"
                   "the image's length with the image's, and resets the device; after a\n"
                   "restart it asked for, waits up to 15 s for the device to come back.\n"
                   "\n"
                   "  --device PATH\n"
                   "               the device on this USB port (see mervix-update list)\n"
                   "  --all        every attached device at once\n"
                   "  --image FILE compare with this image file (.bin, .hex or .elf); its\n"
                   "               version plays no part\n"
                   "  --json       one JSON object per line on standard output\n"
                   "  -q, --quiet  print only the result and errors\n"
                   "  -v, --verbose\n"
                   "               also every exchange with the device on standard error\n"
                   "\n"
                   "Exit code 0 when the flash holds the image, 15 when it differs; see\n"
                   "mervix-update --help for the others.\n";
        case CliCommand::List:
            return "usage: mervix-update [--json] list\n"
                   "\n"
                   "Prints every MERVIX attached, one line each: its USB port, its mode\n"
                   "(application or bootloader), its port, and its model and version when it\n"
                   "answers.\n"
                   "\n"
                   "  --json       one JSON object per line on standard output\n"
                   "\n"
                   "Exit code 0, or 2 when no device is attached.\n";
        case CliCommand::Help:
        case CliCommand::Version:
            break;
    }
    return HelpText();
}
