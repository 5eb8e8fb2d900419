// The bootloader's monitor: SAM-BA framing (a command letter, hexadecimal arguments separated
// by a comma, '#' ends the command) with the X (erase), Y (copy RAM to flash) and Z (CRC)
// extensions. Unknown or malformed commands are ignored, as the monitor on the part does.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "BitwiseCrc16.h"
#include "SimulatedDevice.h"

namespace {

constexpr std::size_t CommandLimit = 64;
constexpr std::uint32_t ResetRegister = 0xE000ED0C;
// Added on top of the work time and not multiplied by the timing scale.
constexpr int LateAckMs = 1500;
// Flash timings at scale 1: the whole application area erases in about 0.7 s, and writing
// takes about 2 ms per KB.
constexpr double EraseMsPerRow =
    700.0 / ((DeviceMemory::FlashSize - DeviceMemory::ProtectedSize) / DeviceMemory::RowSize);
constexpr double WriteMsPerKb = 2.0;

// Takes one to eight digits of either case, so the result always fits 32 bits; "1F" becomes 1 * 16
// + 15 = 31. Empty text fails, which is how a missing argument is noticed. After a failure value
// may hold a partial result, so callers must look at the return value first.
bool ParseHex(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// Always eight digits, padded with zeros; callers cut off the leading ones they do not want. The
// ninth char holds the terminator.
std::string Hex8(std::uint32_t value, bool upper) {
    char text[9];
    std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", value);
    return text;
}

// The version line advertises the extension commands in brackets, which is how SAM-BA
// clients decide to use them. A fixed build date keeps the simulator's output reproducible.
constexpr char VersionLine[] = "v1.1 [Arduino:XYZ] Dec 17 2026 00:00:00\n\r";

}  // namespace

int SimulatedDevice::ScaledMs(double ms) const {
    return static_cast<int>(std::lround(ms * context_.timingScale));
}

// Splits the stream between block data and commands. While an S transfer is still owed bytes,
// everything goes to ReceiveData, so a '#' inside the data does not end a command. Once inputLost
// is set, bytes are discarded before either path sees them.
void SimulatedDevice::ConsumeMonitorByte(char c) {
    if (config_.faults.inputLost) return;
    if (dataReceived_ < dataLength_) {
        ReceiveData(c);
        return;
    }
    line_ += c;
    if (c == '#') {
        const std::string command = line_;
        line_.clear();
        context_.record.Text(config_.index, "rx", command);
        RunMonitorCommand(command);
    } else if (line_.size() >= CommandLimit) {
        context_.record.Text(config_.index, "rx", line_);
        context_.record.Event(config_.index, "garbage without '#' ignored");
        line_.clear();
    }
}

// Takes one byte of the block opened by S. Bytes aimed outside RAM are not stored but still
// counted, otherwise the rest of the block would be read as commands.
void SimulatedDevice::ReceiveData(char c) {
    const std::uint32_t address = dataAddress_ + dataReceived_;
    if (memory_.IsRam(address)) memory_.Write(address, static_cast<std::uint8_t>(c), 1);
    ++dataReceived_;
    FaultFlags& faults = config_.faults;
    // A stall leaves the transfer open and must come before the completion check, so a stall on
    // the last byte also keeps the block from being recorded as finished.
    if (StallIfDue()) return;
    // Half is rounded up: a block of 129 bytes hangs up after 65, and a block of one byte after
    // that byte. The fault is cleared first so that it strikes once, and the counters are zeroed
    // so that the next byte starts a command.
    if (faults.hangupAtBlock == block_ && dataReceived_ == (dataLength_ + 1) / 2) {
        faults.hangupAtBlock = -1;
        context_.record.Data(config_.index, "rx", dataReceived_);
        dataLength_ = dataReceived_ = 0;
        Vanish("hang-up in block " + std::to_string(block_));
        ReturnLater(ReturnTo::Flash);
        return;
    }
    if (dataReceived_ == dataLength_) {
        context_.record.Data(config_.index, "rx", dataLength_);
        if (!memory_.IsRam(dataAddress_) || !memory_.IsRam(dataAddress_ + dataLength_ - 1))
            context_.record.Event(config_.index, "data outside RAM dropped");
        dataLength_ = dataReceived_ = 0;
        // Checked only once the block is complete and its counters are reset, so the cut falls
        // between this block and the next command.
        CutIfDue(false);
    }
}

// Strikes when the current block has received exactly stallAfter bytes, then disarms itself. It
// runs after each data byte and also right after S, which is what lets a stallAfter of 0 match
// before any data arrives.
bool SimulatedDevice::StallIfDue() {
    FaultFlags& faults = config_.faults;
    if (faults.stallBlock != block_ ||
        dataReceived_ != static_cast<std::uint32_t>(faults.stallAfter))
        return false;
    faults.stallBlock = -1;
    faults.inputLost = true;
    context_.record.Event(config_.index, "bytes stop coming in block " + std::to_string(block_) +
                                             " after " + std::to_string(dataReceived_));
    return true;
}

// Called after each finished block and before each checksum reply; the flag selects which of the
// two moments counts. The fault is disarmed before the device vanishes, so it happens once. An
// unplugged device gets no return scheduled, while a dropped link does. True tells the caller not
// to answer.
bool SimulatedDevice::CutIfDue(bool atChecksum) {
    FaultFlags& faults = config_.faults;
    if (faults.cut == CutKind::None) return false;
    if (atChecksum ? !faults.cutAtChecksum : faults.cutAtBlock != block_) return false;
    const CutKind kind = faults.cut;
    faults.cut = CutKind::None;
    const std::string where =
        atChecksum ? "at the checksum" : "after block " + std::to_string(block_);
    if (kind == CutKind::Unplug) {
        Vanish("cable pulled " + where);
    } else {
        Vanish("link dropped " + where);
        ReturnLater(ReturnTo::Flash);
    }
    return true;
}

// Takes the whole command including its '#'. For "S20001000,80#" the letter is S, first is
// 0x20001000 and second is 0x80. The letter and the argument count together choose the branch, so
// a known letter with the wrong number of arguments ends up as unknown.
void SimulatedDevice::RunMonitorCommand(const std::string& command) {
    // As on the part, every character that is neither a hexadecimal digit nor a comma starts
    // a new command, so stray bytes before the command letter (a line end, say) do not count.
    const std::string body = command.substr(0, command.size() - 1);
    const auto letterAt = body.find_last_not_of("0123456789abcdefABCDEF,");
    if (letterAt == std::string::npos) {
        context_.record.Event(config_.index, "command without a letter ignored");
        return;
    }
    const char letter = body[letterAt];
    const std::string arguments = body.substr(letterAt + 1);
    const auto comma = arguments.find(',');
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    const bool hasFirst = ParseHex(arguments.substr(0, comma), first);
    // A second comma stays in this part and makes ParseHex fail, so three arguments never pass as
    // two.
    const bool hasSecond =
        comma != std::string::npos && ParseHex(arguments.substr(comma + 1), second);
    const bool noArguments = arguments.empty();
    const bool oneArgument = hasFirst && comma == std::string::npos;
    const bool twoArguments = hasFirst && hasSecond;
    const FaultFlags& faults = config_.faults;

    if ((letter == 'N' || letter == 'T') && noArguments) {
        binaryMode_ = letter == 'N';
        Send("\n\r");
    } else if (letter == 'V' && noArguments) {
        Send(VersionLine);
    } else if ((letter == 'w' || letter == 'h' || letter == 'o') && twoArguments) {
        // The letter alone sets the width; the second argument must parse but is otherwise unused
        // for reads.
        const unsigned width = letter == 'w' ? 4 : letter == 'h' ? 2 : 1;
        const std::uint32_t value = memory_.Read(first, width);
        if (binaryMode_) {
            std::string bytes;
            // Least significant byte first.
            for (unsigned i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
            Send(bytes, Recording::Data);
        } else {
            // Keeps two digits per byte: for 'h', 0x1234 is formatted as "00001234", cut at
            // position 4 and sent as "0x1234".
            Send("0x" + Hex8(value, false).substr(8 - 2 * width) + "\n\r");
        }
    } else if ((letter == 'W' || letter == 'H' || letter == 'O') && twoArguments) {
        WriteWord(first, second, letter == 'W' ? 4 : letter == 'H' ? 2 : 1);
    } else if (letter == 'S' && twoArguments) {
        // Every S counts as a block, even one of length 0, and the block-specific faults compare
        // against this number. S itself sends no answer.
        ++block_;
        dataAddress_ = first;
        dataLength_ = second;
        dataReceived_ = 0;
        StallIfDue();
    } else if (letter == 'R' && twoArguments) {
        ReplyWithMemory(first, second);
    } else if (letter == 'X' && oneArgument) {
        // The rows are erased at once; only the acknowledgement is delayed. A slowEraseMs above 0
        // replaces the computed time and is not scaled.
        const std::uint32_t rows = memory_.EraseFrom(first);
        context_.record.Event(config_.index, "erased " + std::to_string(rows) + " rows");
        Acknowledge('X', faults.eraseAck,
                    faults.slowEraseMs > 0 ? faults.slowEraseMs : ScaledMs(rows * EraseMsPerRow));
    } else if (letter == 'Y' && twoArguments && second == 0) {
        // The first half of a copy: a length of 0 only stores the source address. A later Y with a
        // length copies from there, so "Y20001000,0#" then "Y2000,1000#" copies 4096 bytes to
        // 0x2000 and is acknowledged after 8 ms at scale 1.
        copySource_ = first;
        Acknowledge('Y',
                    faults.copySourceAckBlock == block_ ? faults.copySourceAck : AckFault::None, 0);
    } else if (letter == 'Y' && twoArguments) {
        // Words are copied whole, so a length that is not a multiple of 4 is rounded up; no
        // copy can reach past the flash, whatever length was asked for.
        const auto count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((std::uint64_t{second} + 3) / 4 * 4, DeviceMemory::FlashSize));
        const std::vector<std::uint8_t> words = memory_.ReadBytes(copySource_, count);
        const auto result = memory_.Program(first, words.data(), count);
        if (result.refused > 0)
            context_.record.Event(config_.index, std::to_string(result.refused) +
                                                     " bytes outside the writable flash refused");
        Acknowledge('Y', faults.copyAckBlock == block_ ? faults.copyAck : AckFault::None,
                    ScaledMs(count / 1024.0 * WriteMsPerKb));
    } else if (letter == 'Z' && twoArguments) {
        // When the cut strikes, the link is already gone, so no checksum is computed or sent.
        if (!CutIfDue(true)) ReplyChecksum(first, second);
    } else if (letter == 'G' && oneArgument) {
        context_.record.Event(config_.index, "go command ignored");
    } else {
        context_.record.Event(config_.index, "unknown monitor command ignored");
    }
}

// The erase or copy is already done when this runs, so a fault changes only what the host hears.
// Wrong swaps the two line-end characters, Late sends the correct text 1500 ms later, and Missing
// sends no text.
void SimulatedDevice::Acknowledge(char letter, AckFault fault, int workMs) {
    const std::string letterText(1, letter);
    switch (fault) {
        case AckFault::None:
            Send(letterText + "\n\r", Recording::Text, workMs);
            break;
        case AckFault::Wrong:
            Send(letterText + "\r\n", Recording::Text, workMs);
            break;
        case AckFault::Late:
            Send(letterText + "\n\r", Recording::Text, workMs + LateAckMs);
            break;
        case AckFault::Missing:
            context_.record.Event(config_.index, "acknowledgement withheld");
            if (workMs > 0) Send("", Recording::None, workMs);
            break;
    }
}

void SimulatedDevice::ReplyWithMemory(std::uint32_t address, std::uint32_t count) {
    const std::vector<std::uint8_t> bytes = memory_.ReadBytes(address, count);
    Send(std::string(bytes.begin(), bytes.end()), Recording::Data);
}

// Computes over the memory as it is now. The 16-bit result is padded to eight digits, so 0x31C3 is
// sent as "Z000031C3#\n\r". The wrong reply inverts all 16 bits, giving 0xCE3C, which can never
// equal the true value; the short one stops after "Z0000", before any significant digit.
void SimulatedDevice::ReplyChecksum(std::uint32_t address, std::uint32_t count) {
    const std::vector<std::uint8_t> bytes = memory_.ReadBytes(address, count);
    std::uint16_t crc = BitwiseCrc16(bytes.data(), bytes.size());
    const std::string& fault = config_.faults.checksumReply;
    if (fault == "missing") {
        context_.record.Event(config_.index, "checksum reply withheld");
        return;
    }
    if (fault == "wrong") crc = static_cast<std::uint16_t>(crc ^ 0xFFFF);
    const std::string reply = "Z" + Hex8(crc, true) + "#\n\r";
    Send(fault == "short" ? reply.substr(0, 5) : reply);
}

// A reset needs all of: a full 32-bit write, this exact address, 0x05FA in the upper half and bit
// 2 set, as in 0x05FA0004. Anything else is an ordinary memory write, and a reset request is never
// stored.
void SimulatedDevice::WriteWord(std::uint32_t address, std::uint32_t value, unsigned width) {
    const bool resetRequest =
        width == 4 && address == ResetRegister && (value >> 16) == 0x05FA && (value & 0x4) != 0;
    if (!resetRequest) {
        if (!memory_.Write(address, value, width))
            context_.record.Event(config_.index, "write to flash ignored");
        return;
    }
    // The device disappears first in either case; the fault only decides whether a return is
    // scheduled.
    Vanish("reset");
    if (config_.faults.noApplicationReturn) {
        context_.record.Event(config_.index, "stays away after the reset");
        return;
    }
    ReturnLater(ReturnTo::Flash);
}
