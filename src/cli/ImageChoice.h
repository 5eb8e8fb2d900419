#pragma once

#include <optional>
#include <string>

#include "bootloader/FirmwareImage.h"
#include "cli/Arguments.h"
#include "core/FirmwareVersion.h"
#include "core/UpdateEnd.h"
#include "package/Metainfo.h"

// The image an update writes (the carried one, a file given with --image, or
// the payload of a firmware package given with --image) and the version it
// stands for, or the end that stops the update before any device is touched.
struct ImageChoice {
    std::optional<FirmwareImage> image;      // set when the update may go on
    std::optional<FirmwareVersion> version;  // nullopt: unknown, written only with --downgrade
    UpdateOutcome refusal;  // when image is not set: NoImage or an image end, with its reason
    // From a firmware package: what its metainfo says, checked against each
    // device before anything is sent to it unless ignoreRequirements.
    std::optional<Metainfo> package;
    bool ignoreRequirements = false;
    // What the user must hear on every run about where the image comes from:
    // an unsigned image file, or a package used with --allow-unsigned.
    std::string trustNotice;
};

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried);

// The language of the user's messages ("de_DE.UTF-8"), for a package's texts.
std::string UserLanguage();
