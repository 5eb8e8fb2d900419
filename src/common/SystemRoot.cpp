/*
 * Reads the environment at each call; an unset variable gives empty text.
 */
#include "common/SystemRoot.h"

#include <cstdlib>

std::string SystemRoot() {
    const char* root = std::getenv("MERVIX_SYSROOT");
    return root != nullptr ? root : "";
}
