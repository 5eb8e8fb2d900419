#pragma once

#include <string>

// How an acknowledgement ("X\n\r", "Y\n\r") goes wrong.
enum class AckFault { None, Wrong, Missing, Late };

// How the connection to a device is cut in the middle of a transfer: the cable pulled (the
// device stays away until plugged in again), or the link dropped (the device restarts and
// comes back by itself after the re-enumeration delay, as its flash decides).
enum class CutKind { None, Unplug, Hangup };

// Faults a test can switch on for one device. Names as accepted by ApplyFault:
//   no-echo, wrong-echo, two-prompts, slow-bytes=<ms>, ver-reply=<escaped text>, rst-refused,
//   rst-silent, no-bootloader, boot-unopenable=<ms>, hangup-ver, hangup-block=<k>,
//   ack-x=<kind>, ack-ysrc=<kind>@<k>, ack-ycopy=<kind>@<k>, z-reply=<wrong|short|missing>,
//   slow-erase[=<ms>], no-app-return, cut=<unplug|hangup>@<k|z>, stall-block=<k>@<n>;
//   kind is wrong, missing or late.
struct FaultFlags {
    bool noEcho = false;
    bool wrongEcho = false;
    bool twoPrompts = false;
    int slowBytesMs = 0;
    bool customVersionReply = false;
    std::string versionReply;
    bool restartRefused = false;
    bool restartSilent = false;
    bool noBootloader = false;
    int bootUnopenableMs = 0;
    bool hangupInVersionReply = false;  // fires once
    int hangupAtBlock = -1;             // fires once
    AckFault eraseAck = AckFault::None;
    AckFault copySourceAck = AckFault::None;
    int copySourceAckBlock = -1;
    AckFault copyAck = AckFault::None;
    int copyAckBlock = -1;
    std::string checksumReply;  // "", "wrong", "short" or "missing"
    int slowEraseMs = 0;        // 0: the erase takes as long as the flash needs
    bool noApplicationReturn = false;
    // Fires once: right after block cutAtBlock's data has arrived, or on the checksum command
    // before it is answered (cutAtChecksum).
    CutKind cut = CutKind::None;
    int cutAtBlock = -1;
    bool cutAtChecksum = false;
    // The host stops sending in the middle of block stallBlock, after stallAfter of its bytes
    // (0: right after the send command), as when the updater is killed there. What the host
    // still writes from then on is lost on the way (inputLost) until the faults are cleared;
    // the device keeps waiting for the rest of the block until it is unplugged.
    int stallBlock = -1;
    int stallAfter = 0;
    bool inputLost = false;
};

// Switches one fault on. False (with a reason) for an unknown name or a bad value.
bool ApplyFault(FaultFlags& flags, const std::string& fault, std::string& error);

// Undoes C-style escapes: \r \n \t \\ \xHH.
std::string Unescape(const std::string& text);
