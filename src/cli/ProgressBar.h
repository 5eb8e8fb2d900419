#pragma once

#include <cstdint>
#include <string>

#include "core/UpdateObserver.h"

// One bar, redrawn in place on a terminal of the given width:
// "[##########..........]  50%  block 9/18  36864/72832 bytes". The line
// never reaches the last column; narrower terminals lose the byte counts,
// then the bar.
std::string ProgressBarText(const UpdateProgress& progress, int columns = 80);

// One line per block where the output is not a terminal:
// "block 9/18 written: 36864/72832 bytes".
std::string ProgressLineText(const UpdateProgress& progress);
