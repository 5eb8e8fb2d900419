#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A whole file's bytes, read only when it is a regular file of at most
// largest bytes; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::uintmax_t largest);
