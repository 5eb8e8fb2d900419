#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/UsageError.h"
#include "core/FirmwareVersion.h"

enum class CliCommand { Status, Update, Verify, Watch, List, Help, Version };

// -q: only the result and errors; -v: also every exchange with the device.
enum class Verbosity { Quiet, Normal, Verbose };

struct CliArguments {
    CliCommand command = CliCommand::Help;
    bool downgrade = false;  // "--downgrade" or the window's "/DOWNGRADE"
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    // With the command Help: the command asked about, or Help for the tool.
    CliCommand helpTopic = CliCommand::Help;
    std::string imagePath;     // update, verify, watch: "--image FILE", not the carried image
    std::string imageVersion;  // update, watch: "--image-version X.Y", the file's version
    std::string device;        // status, update, verify: "--device PATH", a USB port path
    bool all = false;          // update, verify: "--all", every device at once
    bool watchUpdate = false;  // watch: "--update", each device updated as it arrives
    std::string recordPath;    // watch --update: "--record FILE", one line per device update
    std::string logPath;       // "--log FILE": events and trace appended to FILE
    // list, update, watch: "--prometheus FILE", the devices as node_exporter textfile metrics
    std::string prometheusPath;
    // list, update, watch: "--registry-inventory", the devices under the updater's registry key
    bool registryInventory = false;
    // "--allow-unsigned": a firmware package nobody trusted signed is used all the same.
    bool allowUnsigned = false;
    // "--ignore-requirements": a package is written whatever device and version it names.
    bool ignoreRequirements = false;
};

// The parameters after the program's name. nullopt for a usage error (an
// unknown command or option, no command or more than one, an option without
// its value or out of its place), which error then names when given.
std::optional<CliArguments> ParseArguments(std::span<const std::string> parameters,
                                           UsageError* error = nullptr);

// "3.34": two decimal numbers of up to five digits; nullopt otherwise.
std::optional<FirmwareVersion> ParseImageVersion(const std::string& text);
