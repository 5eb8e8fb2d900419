#pragma once

#include <span>
#include <string>

// What the window's command line and environment ask for before any window
// exists: --help and --version print and end; without a display the window
// cannot open and says where to turn instead.
enum class WindowStart { OpenWindow, PrintHelp, PrintVersion, NoDisplay };

// Where a window could appear: the X and Wayland displays named in the
// environment, and a platform chosen by hand (QT_QPA_PLATFORM: offscreen,
// a virtual frame buffer), which is then trusted to open.
struct DisplayEnvironment {
    bool x11 = false;
    bool wayland = false;
    bool platformChosen = false;
};
DisplayEnvironment CurrentDisplayEnvironment();

// parameters: the command line without the program's own path.
WindowStart ChooseWindowStart(std::span<const std::string> parameters,
                              const DisplayEnvironment& environment);

std::string WindowHelpText();

// The one line for standard error when there is no display.
inline constexpr char NoDisplayLine[] =
    "mervix-updater: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
    "in a terminal, use mervix-update (see mervix-update --help)";
