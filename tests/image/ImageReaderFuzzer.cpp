// A libFuzzer target for the image file readers, for long runs by hand (CI
// runs the bounded ImageFuzzTest instead). The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bootloader/ImageFile.h"
#include "bootloader/ImageLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ImageFormat format = data[0] % 2 == 0 ? ImageFormat::IntelHex : ImageFormat::Elf;
    const ImageFileContent read = ReadImageContent(format, std::span(data + 1, size - 1));
    // A read that claims success must hand over bytes that pass the checks.
    if (read.problem.Ok() && !CheckFlashImage(read.bytes).Ok()) std::abort();
    if (!read.problem.Ok() && (!read.bytes.empty() || read.problem.message.empty())) std::abort();
    return 0;
}
