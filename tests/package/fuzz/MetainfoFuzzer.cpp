// libFuzzer target for the metainfo reader: the XML parser behind it only
// ever sees text whose depth and declarations were checked first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "package/Metainfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MetainfoRead read = ReadMetainfo(std::span(data, size), "de_DE.UTF-8");
    if (!read.problem.Ok() && read.problem.message.empty()) std::abort();
    // A metainfo that is read names what a package needs.
    if (read.problem.Ok() && (read.metainfo.id.empty() || read.metainfo.providedGuids.empty() ||
                              read.metainfo.release.version.empty()))
        std::abort();
    return 0;
}
