#pragma once

#include <cstdint>

class ComPort;

// What the serial routines need of their owner (the main window, the
// command-line tool, a test): the one port and the connection check's timer.
class SerialHost {
  public:
    virtual ~SerialHost() = default;
    virtual ComPort& SerialPort() = 0;
    // Makes the connection check run as soon as control is back in the
    // event loop (timer restarted with a 1 ms interval).
    virtual void ScheduleImmediatePortCheck() = 0;
};

// Port fault: any failure of the port inside these routines closes the port
// and schedules an immediate connection check; callers see a short count.
std::int32_t PortWrite(SerialHost& host, const void* bytes, std::int32_t count, bool drain);
std::int32_t PortWriteText(SerialHost& host, const char* text, bool drain);
std::int32_t PortRead(SerialHost& host, void* buffer, std::uint32_t count, std::int32_t timeoutMs);
