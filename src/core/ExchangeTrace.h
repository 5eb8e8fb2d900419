#pragma once

#include <cstdint>
#include <string>

#include "serial/SerialLink.h"

// Where the trace's lines go: standard error (--verbose), a log file, the
// window's record of its last update.
class TraceLineSink {
  public:
    virtual ~TraceLineSink() = default;
    // One line without its line end.
    virtual void TraceLine(const std::string& line) = 0;
};

// Every exchange with the device as text, for a support request. One line
// per write and per reply received, each with the time since the trace
// began; a reply also with the time since the write before it:
//   [  0.104 s] -> "ver;"
//   [  0.109 s] <- "ver;"  (+5 ms)
//   [  0.121 s] <- "SW 3.30, HW 1\r"  (+17 ms)
//   [  1.530 s] -> 4096 bytes
//   [  2.530 s] <- nothing of 1 byte within 1000 ms  (+1000 ms)
class ExchangeTrace : public SerialTrace {
  public:
    explicit ExchangeTrace(TraceLineSink& lines);
    ~ExchangeTrace() override;
    ExchangeTrace(const ExchangeTrace&) = delete;
    ExchangeTrace& operator=(const ExchangeTrace&) = delete;

    void Sent(const void* bytes, std::int32_t count) override;
    void Received(const void* bytes, std::int32_t count) override;
    void ReadFell(std::uint32_t wanted, std::int32_t got, std::int32_t timeoutMs) override;
    // A line of the face's own (a phase, the end) on the trace's clock.
    void Note(const std::string& text);
    // Times count from now again; a reply not yet shown is dropped.
    void Restart();

  private:
    void FlushReceived();
    void Line(const std::string& text, bool reply);

    TraceLineSink& lines_;
    std::int64_t start_;
    std::int64_t lastSent_ = -1;
    std::string received_;  // reply bytes of a line not yet complete
    std::string echo_;      // the last write, which the console echoes
};

// Bytes as the trace shows them: short text quoted with C escapes, anything
// longer or binary as its length.
std::string TraceBytes(const void* bytes, std::size_t count);
