// libFuzzer target for the cabinet reader: any input ends in files that
// agree with the directory or in a refusal with a reason, never in a crash,
// a read outside the input or an allocation past the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "package/Cabinet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const CabinetDirectory directory = ReadCabinetDirectory(bytes);
    if (!directory.problem.Ok()) {
        if (directory.problem.message.empty()) std::abort();
        return 0;
    }
    const CabinetFiles files = ExtractCabinetFiles(directory, bytes);
    if (!files.problem.Ok()) {
        if (files.problem.message.empty() || !files.files.empty()) std::abort();
        return 0;
    }
    if (files.files.size() != directory.entries.size()) std::abort();
    for (std::size_t i = 0; i < files.files.size(); ++i)
        if (files.files[i].size() != directory.entries[i].size) std::abort();
    return 0;
}
