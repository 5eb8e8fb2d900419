#pragma once

#include <string>

// The directory that stands in for "/" when devices are looked up and opened:
// $MERVIX_SYSROOT (tests, the simulated device), or empty for the real system.
// The one place that reads the variable.
std::string SystemRoot();
