/*
 * Gives each end of a whole run its name and exit code from one constant table, which RowOf reads
 * by the enumerator's value.
 */
#include "core/RunEnd.h"

#include <array>

#include "core/RowsInEnumOrder.h"

namespace {

constexpr std::array kRows{
    RunEndRow{RunEnd::AllUpdated, "all-updated", ExitCode::Success},
    RunEndRow{RunEnd::NotAllUpdated, "not-all-updated", std::nullopt},
    RunEndRow{RunEnd::AllIdentical, "all-identical", ExitCode::Success},
    RunEndRow{RunEnd::NotAllIdentical, "not-all-identical", std::nullopt},
    RunEndRow{RunEnd::NoUsbPort, "no-usb-port", ExitCode::MultipleDevices},
    RunEndRow{RunEnd::Listed, "listed", ExitCode::Success},
    RunEndRow{RunEnd::WatchEnded, "watch-ended", ExitCode::Success},
    RunEndRow{RunEnd::WatchEndedWithFailures, "watch-ended-with-failures", std::nullopt},
    RunEndRow{RunEnd::LogNotWritable, "log-not-writable", ExitCode::LogNotWritable},
    // The same cause as the log's, so the same code.
    RunEndRow{RunEnd::RecordNotWritable, "record-unwritable", ExitCode::LogNotWritable},
    RunEndRow{RunEnd::InventoryNotWritable, "inventory-not-writable", ExitCode::LogNotWritable},
};
// RowOf depends on this order: a row placed at the wrong position stops the build.
static_assert(RowsInEnumOrder<&RunEndRow::end>(kRows));

}  // namespace

// The span views a table of static lifetime, so callers may keep it.
std::span<const RunEndRow> RunEndTable() {
    return kRows;
}

// The index is not checked, so end must be an enumerator that has a row.
const RunEndRow& RowOf(RunEnd end) {
    return kRows[static_cast<std::size_t>(end)];
}
