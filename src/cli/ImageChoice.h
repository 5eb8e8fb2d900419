#pragma once

#include <optional>
#include <string>

#include "bootloader/FirmwareImage.h"
#include "cli/Arguments.h"
#include "core/FirmwareVersion.h"
#include "core/UpdateEnd.h"

// The image an update writes (the carried one, or a file given with --image)
// and the version it stands for, or the end that stops the update before any
// device is touched.
struct ImageChoice {
    std::optional<FirmwareImage> image;      // set when the update may go on
    std::optional<FirmwareVersion> version;  // nullopt: unknown, written only with --downgrade
    UpdateOutcome refusal;  // when image is not set: NoImage or an image end, with its reason
};

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried);
