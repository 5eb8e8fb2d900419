/*
 * Reduces the environment to three flags and combines them with the command line into one way to
 * start. It uses no toolkit calls, so the choice can be made before an application object exists.
 */
#include "window/WindowStart.h"

#include <algorithm>
#include <cstdlib>

namespace {

// An empty variable counts as not set: "DISPLAY=" gives false, "DISPLAY=:0" gives true.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
    // The values are matched by position, so their order must stay that of the fields in
    // DisplayEnvironment.
    return {Set("DISPLAY"), Set("WAYLAND_DISPLAY"), Set("QT_QPA_PLATFORM")};
}

WindowStart ChooseWindowStart(std::span<const std::string> parameters,
                              const DisplayEnvironment& environment) {
    // True when some parameter equals one of the spellings exactly, upper and lower case included;
    // "--help=1" does not match "--help".
    const auto given = [parameters](std::initializer_list<const char*> spellings) {
        return std::ranges::any_of(parameters, [spellings](const std::string& parameter) {
            return std::ranges::any_of(spellings,
                                       [&parameter](const char* s) { return parameter == s; });
        });
    };
    // Help and version are tested before the display, so both answer without one. Given together,
    // in either order, help wins.
    if (given({"--help", "-h"})) return WindowStart::PrintHelp;
    if (given({"--version"})) return WindowStart::PrintVersion;
    if (!environment.x11 && !environment.wayland && !environment.platformChosen)
        return WindowStart::NoDisplay;
    return WindowStart::OpenWindow;
}

std::string WindowHelpText() {
    return "usage: mervix-updater [--downgrade | /DOWNGRADE] | --version | --help\n"
           "\n"
           "Opens the MERVIX Updater window. It looks for the MERVIX device once a second,\n"
           "shows its model, firmware version and port, and enables \"Update Firmware\"\n"
           "when the device's firmware is older than the carried image.\n"
           "\n"
           "  --downgrade, /DOWNGRADE\n"
           "               offer the update whatever the device's version\n"
           "  --version    this program's version and the carried firmware's version\n"
           "  -h, --help   this help\n"
           "\n"
           "Without a display, use the command-line tool mervix-update (mervix-update --help).\n"
           "\n"
           "Environment:\n"
           "  MERVIX_SYSROOT  look for devices under this directory's sys/ and dev/\n"
           "                  instead of /sys and /dev (simulated device)\n";
}
