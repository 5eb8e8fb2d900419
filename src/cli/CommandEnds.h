#pragma once

#include <string>
#include <string_view>

#include "cli/DeviceSession.h"
#include "cli/Report.h"
#include "core/DeviceState.h"
#include "core/ExitCode.h"
#include "core/UpdateEnd.h"

// The tool's own remedy for an end: run the update again.
extern const std::string kToolRetry;

// The same for the device of a session: with more than one device attached,
// the command names the session's USB port, so that it works as written.
std::string ToolRetry(const DeviceSession& session);

// " --device 1-1.2" when more than one device is attached and the session is
// held to a USB port; empty otherwise.
std::string DeviceOptionFor(const DeviceSession& session);

// The end as the tool reports it: name and exit code from the table, the
// message in the tool's words; an end whose message names no remedy gets
// the tool's.
ExitCode ReportEnd(Report& report, const UpdateOutcome& outcome,
                   const std::string& retry = kToolRetry);

// The devices attached now, one indented line each, for the message that
// asks to choose one.
std::string AttachedDevicesText();

// "No MERVIX on 1-1.9. Attached: 1-1.1 (/dev/ttyACM0), ...": the end of a
// device chosen by --device that is not attached.
std::string NoDeviceOn(std::string_view chosenAs);

// Why the update (or the verify) could not start from a state without a
// connection; with several devices attached, which ones and how to choose.
// A device chosen by --device (chosenAs) and not found names the devices
// that are attached.
std::string NotConnectedSentence(StateKind kind, std::string_view command = "update",
                                 std::string_view chosenAs = {});

// A stop signal ends the command where it stands; the sentence says what the
// device was left with.
ExitCode EndStopped(Report& report, const std::string& sentence);
