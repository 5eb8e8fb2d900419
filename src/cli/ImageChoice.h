#pragma once

#include <optional>
#include <string>

#include "bootloader/FirmwareImage.h"
#include "cli/Arguments.h"
#include "cli/DeviceStatus.h"
#include "cli/ExitCode.h"

// The image an update writes (the carried one, or a file given with --image)
// and the version it stands for, or the end that stops the update before any
// device is touched.
struct ImageChoice {
    std::optional<FirmwareImage> image;      // set when the update may go on
    std::optional<FirmwareVersion> version;  // nullopt: unknown, written only with --downgrade
    std::string endName;                     // when image is not set
    ExitCode code = ExitCode::Success;
    std::string message;
};

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried);
