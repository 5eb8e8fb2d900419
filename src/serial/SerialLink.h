#pragma once

#include <cstdint>

class ComPort;

// Watches the bytes the serial routines move, for a record of every exchange
// with the device (the command-line tool's --verbose).
class SerialTrace {
  public:
    virtual ~SerialTrace() = default;
    virtual void Sent(const void* bytes, std::int32_t count) = 0;
    virtual void Received(const void* bytes, std::int32_t count) = 0;
    // A read that ended without all it waited for: the deadline passed or the
    // port failed (got bytes are still waiting in the port).
    virtual void ReadFell(std::uint32_t wanted, std::int32_t got, std::int32_t timeoutMs) = 0;
};

// What the serial routines need of their owner (the main window, the
// command-line tool, a test): the one port, and when the next connection
// check is due.
class SerialHost {
  public:
    virtual ~SerialHost() = default;
    virtual ComPort& SerialPort() = 0;
    // Makes the next connection check due at once.
    virtual void ScheduleImmediatePortCheck() = 0;
    // Who watches the traffic; nullptr when nobody does.
    virtual SerialTrace* Trace() { return nullptr; }
};

// Port fault: any failure of the port inside these routines closes the port
// and schedules an immediate connection check; callers see a short count.
std::int32_t PortWrite(SerialHost& host, const void* bytes, std::int32_t count, bool drain);
std::int32_t PortWriteText(SerialHost& host, const char* text, bool drain);
std::int32_t PortRead(SerialHost& host, void* buffer, std::uint32_t count, std::int32_t timeoutMs);
