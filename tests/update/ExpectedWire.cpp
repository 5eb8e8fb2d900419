/*
 * Builds the list of commands a test expects an update to send, for a complete run or one that
 * stops at a chosen failure. Both public functions go through Wire, which appends to one list in
 * sending order and returns early through its fail lambda. ExpectedTraffic adds a marker for the
 * raw data after each send command; ExpectedCommands leaves it out.
 */
#include "ExpectedWire.h"

#include <algorithm>

#include "bootloader/BootloaderCommands.h"

namespace {

// Written independently of the procedure: the blocks from the second to the
// last, then the first; after a failure the erase again, then the reset.
std::vector<std::string> Wire(std::size_t size, StopAt stop, std::uint32_t failedBlock,
                              bool withData) {
    std::vector<std::string> commands{EraseCommand};
    auto fail = [&] {
        commands.push_back(EraseCommand);
        commands.push_back(ResetCommand);
        return commands;
    };
    if (stop == StopAt::Erase) return fail();
    std::vector<std::uint32_t> order;
    // Rounds up, so a partial last block counts: 2 * BlockSize + 1 bytes make three blocks, sent
    // as 1, 2, 0, with block 2 one byte long. Size 0 sends no block.
    const auto blocks = static_cast<std::uint32_t>((size + BlockSize - 1) / BlockSize);
    for (std::uint32_t block = 1; block < blocks; ++block) order.push_back(block);
    if (blocks > 0) order.push_back(0);
    CommandText text;
    std::uint32_t position = 0;
    for (const std::uint32_t block : order) {
        // Counts from 1 in sending order, not by block number: position 1 is block 1, and block 0
        // has the last position. The default failedBlock of 0 therefore matches no block.
        ++position;
        const std::size_t offset = std::size_t{block} * BlockSize;
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(size - offset, BlockSize));
        FormatSendBlockCommand(text, length);
        commands.push_back(text.data());
        if (withData) commands.push_back(DataMarker(length));
        commands.push_back(SelectCopySourceCommand);
        if (stop == StopAt::CopySource && position == failedBlock) return fail();
        FormatCopyCommand(text, FlashStart + static_cast<std::uint32_t>(offset), length);
        commands.push_back(text.data());
        if (stop == StopAt::Copy && position == failedBlock) return fail();
    }
    FormatChecksumCommand(text, static_cast<std::uint32_t>(size));
    commands.push_back(text.data());
    if (stop == StopAt::Checksum) return fail();
    commands.push_back(ResetCommand);
    return commands;
}

}  // namespace

std::vector<std::string> ExpectedCommands(std::size_t size, StopAt stop,
                                          std::uint32_t failedBlock) {
    return Wire(size, stop, failedBlock, false);
}

std::string DataMarker(std::size_t count) {
    return "<data " + std::to_string(count) + ">";
}

std::vector<std::string> ExpectedTraffic(std::size_t size) {
    return Wire(size, StopAt::Nothing, 0, true);
}
