// Process entry of the updater window. --help and --version answer in the
// terminal, and without a display the window says where to turn instead of
// letting the toolkit abort.
#include <cstdio>
#include <string>
#include <vector>

#include "core/FirmwareVersion.h"
#include "window/UpdaterMain.h"
#include "window/WindowStart.h"

int main(int argc, char** argv) {
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    switch (ChooseWindowStart(parameters, CurrentDisplayEnvironment())) {
        case WindowStart::PrintHelp:
            std::fputs(WindowHelpText().c_str(), stdout);
            return 0;
        case WindowStart::PrintVersion:
            std::printf("mervix-updater %s\ncarried firmware %s\n", MERVIX_UPDATER_VERSION,
                        VersionText(CarriedFirmwareVersion).c_str());
            return 0;
        case WindowStart::NoDisplay:
            std::fprintf(stderr, "%s\n", NoDisplayLine);
            return 1;
        case WindowStart::OpenWindow:
            break;
    }
    return RunUpdater(argc, argv);
}
