#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/ExitCode.h"

// How a run of the command-line tool ended as a whole, beside the ends of a
// check (StateKind) and of one device's update (UpdateEnd): several devices
// at once, a list, a watch, and a file the run was to write.
enum class RunEnd {
    AllUpdated,              // update --all: every device runs the image's version
    NotAllUpdated,           // update --all: some device does not
    AllIdentical,            // verify --all: every device's flash holds the image
    NotAllIdentical,         // verify --all: some device's does not
    NoUsbPort,               // --all: a device of several whose USB port cannot be told
    Listed,                  // list: every attached device listed
    WatchEnded,              // watch: stopped, and no update failed
    WatchEndedWithFailures,  // watch: stopped, and some update failed
    LogNotWritable,          // --log: the file cannot be written; nothing was sent
    RecordNotWritable,       // watch --record: the file cannot be opened; nothing watched
    // --prometheus, --registry-inventory: the file or the key cannot be
    // written; nothing was sent
    InventoryNotWritable,
};

struct RunEndRow {
    RunEnd end;
    std::string_view name;
    // nullopt where the run ends with the most serious of its devices' ends.
    std::optional<ExitCode> exitCode;
};

std::span<const RunEndRow> RunEndTable();
const RunEndRow& RowOf(RunEnd end);
