/*
 * Unpacks reported facts into calls on the window's models and carries out on the bench what the
 * rows model decides. A port's report is unpacked twice, first as a bench fact and then as the
 * device fact inside it, with its USB port passed along. For counts and clicks the rows model is
 * asked first, and its answer determines what the bench is told.
 */
#include "window-model/DeviceFacts.h"

#include <vector>

#include "bootloader/FirmwareImage.h"

namespace {

// Joins several lambdas into one overload set, from which std::visit picks by the type held. A
// variant type that no lambda accepts fails to compile.
template <typename... Take>
struct Overloaded : Take... {
    using Take::operator()...;
};

}  // namespace

void TakeFact(WindowModel& model, DeviceRowsModel& rows, const DeviceFact& fact) {
    std::visit(Overloaded{
                   [&](const CheckResult& report) {
                       model.Checked(report);
                       rows.SingleChecked();
                   },
                   [&](UpdatePhase phase) { model.Phase(phase); },
                   [&](const UpdateProgress& progress) { model.Progress(progress); },
                   [&](const UpdateOutcome& outcome) { model.Ended(outcome); },
               },
               fact);
}

CloseAnswer WindowCloseRequested(DeviceRowsModel& rows, WindowModel& single) {
    // A refusal by the rows ends the matter here, so the single device's model never hears of that
    // request.
    if (rows.CloseRequested() == CloseAnswer::Refused) return CloseAnswer::Refused;
    return single.CloseRequested();
}

namespace {

void Work(DeviceBench& bench, BenchWork work) {
    switch (work) {
        case BenchWork::PerPort:
            bench.WorkPerPort();
            break;
        case BenchWork::AsOne:
            bench.WorkAsOne();
            break;
        // No call at all, so the bench keeps its present way of working.
        case BenchWork::Unchanged:
            break;
    }
}

void TakePortReport(DeviceRowsModel& rows, const std::string& usbPort, const DeviceFact& fact) {
    std::visit(Overloaded{
                   [&](const CheckResult& report) { rows.Checked(usbPort, report); },
                   [&](UpdatePhase phase) { rows.Phase(usbPort, phase); },
                   [&](const UpdateProgress& progress) { rows.Progress(usbPort, progress); },
                   [&](const UpdateOutcome& outcome) { rows.Ended(usbPort, outcome); },
               },
               fact);
}

}  // namespace

void TakeBenchFact(DeviceRowsModel& rows, DeviceBench& bench, const BenchFact& fact) {
    std::visit(
        Overloaded{
            [&](const BenchCount& count) { Work(bench, rows.Counted(count.devices)); },
            [&](const PortArrival& arrival) { rows.Arrived(arrival.usbPort); },
            [&](const PortDeparture& departure) { rows.Left(departure.usbPort); },
            [&](const PortReport& report) { TakePortReport(rows, report.usbPort, report.fact); },
        },
        fact);
}

void UpdateAllRows(DeviceRowsModel& rows, DeviceBench& bench) {
    const std::vector<std::string> usbPorts = rows.UpdateAllClicked();
    // With nothing to start, the image is not loaded.
    if (usbPorts.empty()) return;
    // One image for every device: loading it reckons its checksum.
    const std::optional<FirmwareImage> image = FirmwareImage::LoadEmbedded();
    // Three ports mean one load and three requests. The optional is handed on even when empty.
    for (const std::string& usbPort : usbPorts) bench.RequestUpdate(usbPort, image);
}

void UpdateRow(DeviceRowsModel& rows, DeviceBench& bench, const std::string& usbPort) {
    // Any answer but Start leaves the bench untouched and the image unloaded.
    if (rows.UpdateClicked(usbPort) == UpdateStart::Start)
        bench.RequestUpdate(usbPort, FirmwareImage::LoadEmbedded());
}
