/*
 * Turns the traffic on a serial line into timed text lines for a sink, "->" for what was sent and
 * "<-" for what came back. Received bytes gather until they look like a whole reply; a send, a
 * failed read or a note first writes out what has gathered, so the lines keep the order of events.
 * The last send supplies both the start of a reply's delay and the bytes by which its echo is
 * known. Nothing here locks, so calls must not overlap.
 */
#include "core/ExchangeTrace.h"

#include "serial/Deadline.h"

namespace {

// Longer writes are image blocks, not commands.
constexpr std::size_t kLongestText = 80;

bool IsText(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7f) || byte == '\r' || byte == '\n' || byte == '\t';
}

}  // namespace

// Up to 80 bytes, all of them text, are quoted; anything else gives only its size, so a lone 0x06
// becomes "1 byte". A count of zero gives an empty pair of quotes.
std::string TraceBytes(const void* bytes, std::size_t count) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    bool text = count <= kLongestText;
    for (std::size_t i = 0; text && i < count; ++i) text = IsText(data[i]);
    if (!text) return std::to_string(count) + (count == 1 ? " byte" : " bytes");
    std::string quoted = "\"";
    for (std::size_t i = 0; i < count; ++i) {
        switch (data[i]) {
            case '\r':
                quoted += "\\r";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '"':
                quoted += "\\\"";
                break;
            // Doubled, so that a backslash followed by an r on the line can't be mistaken for a
            // carriage return.
            case '\\':
                quoted += "\\\\";
                break;
            default:
                quoted += static_cast<char>(data[i]);
        }
    }
    return quoted + "\"";
}

ExchangeTrace::ExchangeTrace(TraceLineSink& lines) : lines_(lines), start_(NowMilliseconds()) {}

// Bytes still gathered are written here, so the sink must outlive the trace.
ExchangeTrace::~ExchangeTrace() {
    FlushReceived();
}

void ExchangeTrace::Line(const std::string& text, bool reply) {
    const std::int64_t now = NowMilliseconds();
    std::string line = text;
    // A negative lastSent_ means nothing has been sent since the restart, so there is no delay to
    // give.
    if (reply && lastSent_ >= 0) line += "  (+" + std::to_string(now - lastSent_) + " ms)";
    const std::int64_t elapsed = now - start_;
    std::string seconds = std::to_string(elapsed / 1000);
    std::string millis = std::to_string(elapsed % 1000);
    // 12345 ms gives "[  12.345 s]" and 7 ms "[   0.007 s]". The size is unsigned, so the test
    // keeps 4 - size from wrapping once the seconds pass four digits.
    seconds.insert(0, seconds.size() < 4 ? 4 - seconds.size() : 0, ' ');
    millis.insert(0, 3 - millis.size(), '0');
    lines_.TraceLine("[" + seconds + "." + millis + " s] " + line);
}

void ExchangeTrace::FlushReceived() {
    if (received_.empty()) return;
    Line("<- " + TraceBytes(received_.data(), received_.size()), true);
    received_.clear();
}

void ExchangeTrace::Sent(const void* bytes, std::int32_t count) {
    FlushReceived();
    if (count <= 0) return;
    Line("-> " + TraceBytes(bytes, static_cast<std::size_t>(count)), false);
    // Taken after the line is written, so the sink's own time doesn't count towards the reply's
    // delay.
    lastSent_ = NowMilliseconds();
    echo_.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

void ExchangeTrace::Received(const void* bytes, std::int32_t count) {
    if (count <= 0) return;
    received_.append(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    // Lines arrive a byte at a time; a counted read (an acknowledgement, a
    // checksum) and the console's echo of a command are replies of their own.
    const char last = received_.back();
    // After "AB" is sent, a returning A waits and the B completes the echo, which ends the line.
    // The length limit equals the longest text TraceBytes quotes, so a long run of single
    // characters stays readable.
    if (count > 1 || last == '\r' || last == '\n' || received_ == echo_ ||
        received_.size() >= kLongestText)
        FlushReceived();
}

// One byte of 4 within 500 ms reads "<- 1 of 4 bytes within 500 ms", followed by the delay since
// the last send.
void ExchangeTrace::ReadFell(std::uint32_t wanted, std::int32_t got, std::int32_t timeoutMs) {
    FlushReceived();
    Line("<- " + std::string(got > 0 ? std::to_string(got) + " of " : "nothing of ") +
             std::to_string(wanted) + (wanted == 1 ? " byte" : " bytes") + " within " +
             std::to_string(timeoutMs) + " ms",
         true);
}

// Leaves lastSent_ alone, so a note between a command and its reply doesn't shorten the delay
// shown.
void ExchangeTrace::Note(const std::string& text) {
    FlushReceived();
    Line(text, false);
}

// Gathered bytes are dropped, not written, since they would otherwise appear under the new clock.
void ExchangeTrace::Restart() {
    start_ = NowMilliseconds();
    lastSent_ = -1;
    received_.clear();
    echo_.clear();
}
