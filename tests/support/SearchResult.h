#pragma once

#include <string>

#include "discovery/DeviceLookup.h"

// How a search ended, as one text for tables of cases: the port's name when
// one device was found, else "not found", "several" or "unreadable".
inline std::string SearchResult(const DeviceSearch& search) {
    switch (search.outcome) {
        case DeviceSearchOutcome::Found:
            return search.device.port.name;
        case DeviceSearchOutcome::Several:
            return "several";
        case DeviceSearchOutcome::RegistryUnreadable:
            return "unreadable";
        case DeviceSearchOutcome::NotFound:
            break;
    }
    return "not found";
}
