#include <windows.h>

#include <string>
#include <vector>

#include "core/VersionResource.h"

namespace {

// The version information block of one file, read once and queried through
// VerQueryValueA, which turns the stored UTF-16 texts into 8-bit ones inside
// the block.
class FileVersionInfo : public VersionResource {
  public:
    explicit FileVersionInfo(std::vector<char> block) : block_(std::move(block)) {}

    std::optional<std::span<const std::uint8_t>> QueryValue(
        std::string_view subBlock) const override {
        const std::string name(subBlock);
        void* value = nullptr;
        UINT length = 0;
        // VerQueryValueA may write the converted text into the block.
        if (!VerQueryValueA(block_.data(), name.c_str(), &value, &length) || value == nullptr) {
            return std::nullopt;
        }
        // Texts come with their length in characters (terminating zero
        // included), binary values with theirs in bytes: 8-bit either way.
        return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(value), length);
    }

  private:
    mutable std::vector<char> block_;
};

// The executable's path in the system's 8-bit code page; empty on failure.
std::string OwnExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: try a larger buffer
    }
}

}  // namespace

std::unique_ptr<VersionResource> LoadOwnVersionResource() {
    const std::string path = OwnExecutablePath();
    if (path.empty()) return nullptr;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return nullptr;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return nullptr;
    return std::make_unique<FileVersionInfo>(std::move(block));
}
