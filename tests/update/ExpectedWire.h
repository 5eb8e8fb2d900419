#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The monitor commands of an update of an image of `size` bytes. A failure
// (failedBlock counts the blocks in the order sent, from 1) stops the list
// where the device stops answering, followed by the erase and the reset.
enum class StopAt { Nothing, Erase, CopySource, Copy, Checksum };
std::vector<std::string> ExpectedCommands(std::size_t size, StopAt stop = StopAt::Nothing,
                                          std::uint32_t failedBlock = 0);

// The complete update's traffic to the device: the commands, with "<data n>"
// for the n raw bytes after each send command.
std::string DataMarker(std::size_t count);
std::vector<std::string> ExpectedTraffic(std::size_t size);
