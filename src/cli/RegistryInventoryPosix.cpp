/*
 * Both functions return the same non-empty reason, so a requested registry inventory is refused up
 * front.
 */
#include "cli/RegistryInventory.h"

namespace {
const char kNoRegistry[] =
    "there is no registry on this system; --registry-inventory is for Windows";
}

std::string RegistryInventoryRefusal() {
    return kNoRegistry;
}

std::string WriteRegistryInventory(const DeviceInventory&) {
    return kNoRegistry;
}
