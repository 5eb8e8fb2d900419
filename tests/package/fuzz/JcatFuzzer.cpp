// libFuzzer target for the Jcat reader (gzip-compressed or plain JSON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "package/Jcat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const JcatRead read = ReadJcat(std::span(data, size));
    if (!read.problem.Ok() && (read.problem.message.empty() || !read.items.empty())) std::abort();
    for (const JcatItem& item : read.items) FindJcatItem(read.items, item.id);
    return 0;
}
