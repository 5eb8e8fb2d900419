#include "cli/ImageChoice.h"

#include "bootloader/ImageFile.h"
#include "common/OutsideText.h"

namespace {

ImageChoice Refused(UpdateEnd end, std::string reason) {
    ImageChoice choice;
    choice.refusal.end = end;
    choice.refusal.detail = std::move(reason);
    return choice;
}

}  // namespace

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried) {
    if (arguments.imagePath.empty()) {
        ImageChoice choice;
        choice.image = FirmwareImage::LoadEmbedded();
        if (!choice.image) return Refused(UpdateEnd::NoImage, "");
        choice.version = carried;
        return choice;
    }

    ImageFileContent content = ReadImageFile(arguments.imagePath);
    if (!content.problem.Ok())
        return Refused(UpdateEnd::ImageRejected,
                       "The image file " + PrintableText(arguments.imagePath) +
                           " cannot be used, so nothing was sent to the device. " +
                           content.problem.message);
    ImageChoice choice;
    if (!arguments.imageVersion.empty()) {
        choice.version = ParseImageVersion(arguments.imageVersion);
    } else if (const auto marker = FindVersionMarker(content.bytes)) {
        choice.version = FirmwareVersion{marker->major, marker->minor};
    } else if (!arguments.downgrade) {
        return Refused(UpdateEnd::ImageVersionUnknown,
                       "The image file " + PrintableText(arguments.imagePath) +
                           " names no version (no \"MERVIX-FW X.Y\" marker), so it cannot be "
                           "compared with the device's; nothing was sent. Give its version with "
                           "--image-version X.Y, or write it whatever the device runs with "
                           "--downgrade.");
    }
    choice.image.emplace(std::move(content.bytes));
    return choice;
}
