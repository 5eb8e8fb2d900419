#pragma once

#include <cstdint>
#include <string>

struct UpdateProgress {
    std::uint64_t bytesWritten = 0;
    std::uint64_t totalBytes = 0;
    std::uint32_t block = 0;  // 1-based block just written
    std::uint32_t blocks = 0;
};

// One bar, redrawn in place on a terminal of the given width:
// "[##########..........]  50%  block 9/18  36864/72832 bytes". The line
// never reaches the last column; narrower terminals lose the byte counts,
// then the bar.
std::string ProgressBarText(const UpdateProgress& progress, int columns = 80);

// One line per block where the output is not a terminal:
// "block 9/18 written: 36864/72832 bytes".
std::string ProgressLineText(const UpdateProgress& progress);
