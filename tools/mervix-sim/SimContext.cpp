/*
 * Keeps whole names such as ttyACM0 in one set, which gives each prefix its own numbering.
 */
#include "SimContext.h"

int TtyNumbers::Acquire(const std::string& prefix) {
    int number = 0;
    while (used_.count(prefix + std::to_string(number)) != 0) ++number;
    used_.insert(prefix + std::to_string(number));
    return number;
}

void TtyNumbers::Release(const std::string& prefix, int number) {
    used_.erase(prefix + std::to_string(number));
}
