#include "ExpectedWire.h"

#include <algorithm>

#include "bootloader/BootloaderCommands.h"

namespace {

std::vector<std::string> Wire(std::size_t size, StopAt stop, std::uint32_t failedBlock,
                              bool withData) {
    std::vector<std::string> commands{EraseCommand};
    if (stop == StopAt::Erase) {
        commands.push_back(ResetCommand);
        return commands;
    }
    CommandText text;
    std::uint32_t address = FlashStart;
    std::size_t remaining = size;
    for (std::uint32_t block = 1; remaining > 0; ++block) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(remaining, BlockSize));
        FormatSendBlockCommand(text, length);
        commands.push_back(text.data());
        if (withData) commands.push_back(DataMarker(length));
        commands.push_back(SelectCopySourceCommand);
        if (stop == StopAt::CopySource && block == failedBlock) {
            commands.push_back(ResetCommand);
            return commands;
        }
        FormatCopyCommand(text, address, length);
        commands.push_back(text.data());
        if (stop == StopAt::Copy && block == failedBlock) {
            commands.push_back(ResetCommand);
            return commands;
        }
        address += length;
        remaining -= length;
    }
    FormatChecksumCommand(text, static_cast<std::uint32_t>(size));
    commands.push_back(text.data());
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
