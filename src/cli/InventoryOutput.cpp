/*
 * Brackets a run's device work with two steps: a probe of each requested place beforehand and the
 * writing of the inventory afterwards. Both take an empty reason string as success, and a place
 * the arguments do not name is skipped. A failed probe becomes the run's end, while a failed write
 * is only a notice.
 */
#include "cli/InventoryOutput.h"

#include <string>

#include "cli/PrometheusFile.h"
#include "cli/RegistryInventory.h"
#include "common/OutsideText.h"
#include "core/RunEnd.h"

std::optional<ExitCode> RefuseUnwritableInventory(const CliArguments& arguments, Report& report) {
    std::string refusal;
    if (!arguments.prometheusPath.empty()) {
        const std::string why = PrometheusFileRefusal(arguments.prometheusPath);
        if (!why.empty())
            refusal = "The Prometheus file " + PrintableText(arguments.prometheusPath) +
                      " cannot be written (" + why + ")";
    }
    // Probed only while nothing is refused yet, so the run ends with a single reason and the
    // file's comes first.
    if (refusal.empty() && arguments.registryInventory) {
        const std::string why = RegistryInventoryRefusal();
        if (!why.empty()) refusal = "The registry inventory cannot be written (" + why + ")";
    }
    if (refusal.empty()) return std::nullopt;
    const RunEndRow& row = RowOf(RunEnd::InventoryNotWritable);
    report.End(row.name, *row.exitCode, refusal + "; nothing was sent to any device.");
    return *row.exitCode;
}

void LeaveInventory(const CliArguments& arguments, const DeviceInventory& inventory,
                    Report& report) {
    if (!arguments.prometheusPath.empty()) {
        const std::string why = WritePrometheusFile(arguments.prometheusPath, inventory);
        if (!why.empty())
            report.Notice("The Prometheus file " + PrintableText(arguments.prometheusPath) +
                          " could not be written (" + why + ").");
    }
    // Tried even when the file above failed, as neither place depends on the other.
    if (arguments.registryInventory) {
        const std::string why = WriteRegistryInventory(inventory);
        if (!why.empty())
            report.Notice("The registry inventory could not be written (" + why + ").");
    }
}
