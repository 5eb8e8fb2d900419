/*
 * Holds the window menu's entries in one constant table and composes the About text from the
 * updater's version and the firmware version passed in.
 */
#include "window-model/WindowMenu.h"

#include "window-model/WindowView.h"

namespace {

constexpr MenuEntry kEntries[] = {
    {MenuCommand::SaveReport, SaveReportLabel},
    {MenuCommand::About, AboutCaption},
    {MenuCommand::Quit, "Quit"},
};

}  // namespace

std::span<const MenuEntry> WindowMenuEntries() {
    // The span refers to the static table, so it stays valid while the program runs and callers
    // own nothing.
    return kEntries;
}

std::string AboutText(const FirmwareVersion& carried) {
    return std::string("MERVIX Updater ") + MERVIX_UPDATER_VERSION +
           "\nCarried firmware: " + VersionText(carried) +
           "\n\nCopyright 2026 MERVIX Updater developers. All rights reserved. The programs and "
           "the firmware image they carry may be used to update MERVIX devices; they may not be "
           "redistributed in modified form without the copyright holder's written permission.";
}
