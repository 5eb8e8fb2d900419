#include "cli/ImageChoice.h"

#include "bootloader/ImageFile.h"

namespace {

ImageChoice Refused(std::string endName, ExitCode code, std::string message) {
    ImageChoice choice;
    choice.endName = std::move(endName);
    choice.code = code;
    choice.message = std::move(message);
    return choice;
}

}  // namespace

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried) {
    if (arguments.imagePath.empty()) {
        ImageChoice choice;
        choice.image = FirmwareImage::LoadEmbedded();
        if (!choice.image)
            return Refused("no-image", ExitCode::Internal,
                           "This program carries no firmware image; rebuild it with one.");
        choice.version = carried;
        return choice;
    }

    ImageFileContent content = ReadImageFile(arguments.imagePath);
    if (!content.problem.Ok())
        return Refused("image-rejected", ExitCode::ImageRejected,
                       "The image file " + arguments.imagePath +
                           " cannot be used, so nothing was sent to the device. " +
                           content.problem.message);
    ImageChoice choice;
    if (!arguments.imageVersion.empty()) {
        choice.version = ParseImageVersion(arguments.imageVersion);
    } else if (const auto marker = FindVersionMarker(content.bytes)) {
        choice.version = FirmwareVersion{marker->major, marker->minor};
    } else if (!arguments.downgrade) {
        return Refused("image-version-unknown", ExitCode::ImageRejected,
                       "The image file " + arguments.imagePath +
                           " names no version (no \"MERVIX-FW X.Y\" marker), so it cannot be "
                           "compared with the device's; nothing was sent. Give its version with "
                           "--image-version X.Y, or write it whatever the device runs with "
                           "--downgrade.");
    }
    choice.image.emplace(std::move(content.bytes));
    return choice;
}
