#pragma once

#include "cli/DeviceSession.h"
#include "cli/DeviceUpdate.h"
#include "cli/Report.h"

class FirmwareImage;

// Compares the device's flash with the image without writing it; after a
// restart this tool asked for, waits for the device's application to come
// back as update does.
DeviceEnd VerifyDevice(DeviceSession& session, const FirmwareImage& image, Report& report);
