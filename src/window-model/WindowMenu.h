#pragma once

#include <span>
#include <string>

#include "core/FirmwareVersion.h"

// What the window's menu offers. Both windows build their menu from the one
// table, in its order, and hand the chosen command back.
enum class MenuCommand { SaveReport, About, Quit };

struct MenuEntry {
    MenuCommand command;
    const char* label;
};

// The menu's title in the menu bar; the letter after "&" opens it with Alt.
inline constexpr char MenuTitle[] = "&Updater";

std::span<const MenuEntry> WindowMenuEntries();

// What "About MERVIX Updater" shows: the updater's version, the version of
// the firmware it carries, and the licence.
inline constexpr char AboutCaption[] = "About MERVIX Updater";
std::string AboutText(const FirmwareVersion& carried);
