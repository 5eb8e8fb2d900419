/*
 * Makes one check of the chosen device and turns the state found into a status text, then an end
 * line and exit code from that state's row.
 */
#include "cli/StatusCommand.h"

#include <memory>

#include "cli/CommandEnds.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/ImageChoice.h"
#include "cli/StopSignals.h"

ExitCode RunStatusCommand(const CliArguments& arguments, Report& report) {
    const std::unique_ptr<DeviceSession> session =
        SessionForChosen(arguments.device, CarriedFirmwareVersion, arguments.downgrade);
    session->Core().trace = report.Trace();
    const DeviceState state = session->Check();
    report.Status(state, CarriedFirmwareVersion);
    // A signal that came during the check still leaves the status text printed, but the run then
    // ends as stopped.
    if (StopSignalReceived() != 0) return EndStopped(report, "Nothing was sent to the device.");
    const StateRow& row = RowOf(state.kind);
    // NotDetected without --device gets no extra sentence, and neither do the kinds not named
    // here: they fall through to the empty string.
    report.End(row.name, row.exitCode,
               state.kind == StateKind::Several
                   ? "More than one MERVIX is attached:" + AttachedDevicesText() +
                         "\nChoose one with --device PATH."
               : state.kind == StateKind::NotDetected && !arguments.device.empty()
                   ? NoDeviceOn(arguments.device)
               : state.kind == StateKind::Bootloader
                   ? "The device is waiting in its bootloader; run \"mervix-update update" +
                         DeviceOptionFor(*session) + "\" to write the firmware."
                   : std::string());
    return row.exitCode;
}
