#pragma once

#include <string_view>
#include <vector>

#include "discovery/DeviceRegistry.h"

// Orders port names: negative, zero or positive as a sorts before, with or
// after b. "COM" names go by the number after "COM" (at most 10 characters,
// 0 when not a number): COM9 before COM10. Other names go by their trailing
// decimal number, and names without one come last. Ties go by name, so the
// order is total and stable from call to call.
int ComparePortNumbers(std::string_view a, std::string_view b);

void SortPorts(std::vector<SerialPortEntry>& ports);
