#include "serial/SerialLink.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "serial/ComPort.h"
#include "serial/Deadline.h"

namespace {

constexpr std::int32_t DrainReadTimeoutMs = 100;
// A device that never stops sending must not hold a command for ever: bytes
// still coming after this long of draining mean a failing device.
constexpr std::int32_t DrainLimitMs = 1000;

// Closes the port and brings the connection check forward; the caller then
// returns its failure result.
void PortFault(SerialHost& host) {
    host.SerialPort().Close();
    host.ScheduleImmediatePortCheck();
}

// Waits between two polls of the waiting count without keeping a processor
// busy. With nothing waiting the port wakes us on the first byte; with some
// (but too few) bytes waiting the port would report readable at once, so we
// sleep a millisecond instead and look again.
void WaitForMoreInput(ComPort& port, int pending, Deadline deadline) {
    const std::int64_t left = MillisecondsUntil(deadline);
    if (left <= 0) return;
    if (pending == 0)
        port.WaitForInput(static_cast<int>(left));
    else
        SleepUntil(std::min(deadline, NowMilliseconds() + 1));
}

}  // namespace

std::int32_t PortRead(SerialHost& host, void* buffer, std::uint32_t count, std::int32_t timeoutMs) {
    ComPort& port = host.SerialPort();
    const Deadline deadline = DeadlineAfter(timeoutMs);
    // The reply to a command just sent is seldom there yet: waiting for its
    // first byte before the first look saves a look that finds nothing. A
    // wait that fails shows as a port fault in the look below.
    try {
        port.WaitForInput(timeoutMs);
    } catch (...) {
    }
    int pending = 0;
    bool connected = false;
    for (;;) {
        // An open handle whose device has hung up fails the count below (and
        // the read): asking the device about it first would cost a call more
        // per pass for the same port fault.
        connected = port.IsOpen();
        const int before = pending;
        try {
            pending =
                port.InputCountFor(static_cast<int>(std::min<std::uint32_t>(count, INT32_MAX)));
        } catch (...) {
            PortFault(host);
            if (SerialTrace* trace = host.Trace()) trace->ReadFell(count, before, timeoutMs);
            return before;
        }
        const bool reached = DeadlineReached(deadline);
        if (reached || static_cast<std::uint32_t>(pending) >= count || !connected) break;
        try {
            WaitForMoreInput(port, pending, deadline);
        } catch (...) {
            // A wait that cannot start must not turn the loop into a spin:
            // pause a millisecond; a failing port shows in the next poll.
            SleepUntil(std::min(deadline, NowMilliseconds() + 1));
        }
    }
    SerialTrace* trace = host.Trace();
    if (static_cast<std::uint32_t>(pending) >= count && connected) {
        try {
            const std::int32_t got = port.Read(buffer, static_cast<int>(count));
            if (trace != nullptr) trace->Received(buffer, got);
            return got;
        } catch (...) {
            PortFault(host);
            if (trace != nullptr) trace->ReadFell(count, 0, timeoutMs);
            return 0;
        }
    }
    if (trace != nullptr) trace->ReadFell(count, pending, timeoutMs);
    return pending;
}

std::int32_t PortWrite(SerialHost& host, const void* bytes, std::int32_t count, bool drain) {
    ComPort& port = host.SerialPort();
    // A port that was closed before the call sends nothing and is no fault;
    // one whose device hung up fails the drain or the write below: a port
    // fault.
    if (!port.IsOpen()) return 0;
    if (drain) {
        const Deadline drainDeadline = DeadlineAfter(DrainLimitMs);
        try {
            while (port.InputCountFor(1) > 0) {
                if (DeadlineReached(drainDeadline)) {
                    PortFault(host);
                    return 0;
                }
                unsigned char scratch = 0;
                if (PortRead(host, &scratch, 1, DrainReadTimeoutMs) != 1) {
                    PortFault(host);
                    return 0;
                }
            }
        } catch (...) {
            PortFault(host);
            return 0;
        }
    }
    try {
        const std::int32_t sent = port.Write(bytes, count);
        if (SerialTrace* trace = host.Trace()) trace->Sent(bytes, sent);
        return sent;
    } catch (...) {
        PortFault(host);
        return 0;
    }
}

std::int32_t PortWriteText(SerialHost& host, const char* text, bool drain) {
    return PortWrite(host, text, static_cast<std::int32_t>(std::strlen(text)), drain);
}
