/*
 * Loads a file in one go: its kind and size are checked by path before it is opened, and the byte
 * count is checked again against what the open handle delivers.
 */
#include "package/FileBytes.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/FileByName.h"

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::uintmax_t largest) {
    std::error_code error;
    const std::filesystem::path name = PathByName(path);
    if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error || size > largest) return std::nullopt;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileByName(path, "rb"),
                                                               &std::fclose);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // One byte more is asked for, so that a file grown meanwhile is seen.
    bytes.push_back(0);
    // With size 10 the buffer holds 11 bytes and exactly 10 must come back; 9 means the file
    // shrank, 11 that it grew, and both give nullopt.
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (read != size || std::ferror(file.get())) return std::nullopt;
    bytes.pop_back();
    return bytes;
}
