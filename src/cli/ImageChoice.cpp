/*
 * Decides which firmware a command works with: the built-in image, a firmware package or a plain
 * image file. An empty path selects the built-in one, and otherwise the file name tells a package
 * from a plain image. The result is an ImageChoice with an image and, where known, its version, or
 * one with only a refusal that gives the end and the reason. No device is touched here, so a
 * refusal comes before anything is sent.
 */
#include "cli/ImageChoice.h"

#include <cstdlib>

#include "bootloader/ImageFile.h"
#include "common/OutsideText.h"
#include "package/FirmwarePackage.h"
#include "package/TrustedCertificates.h"

namespace {

// The image and version stay empty, so a refused choice carries nothing that could be written.
ImageChoice Refused(UpdateEnd end, std::string reason) {
    ImageChoice choice;
    choice.refusal.end = end;
    choice.refusal.detail = std::move(reason);
    return choice;
}

ImageChoice ChoosePackage(const CliArguments& arguments) {
    PackageReading reading;
    reading.language = UserLanguage();
    reading.trustedCertificates = TrustedCertificates();
    reading.allowUnsigned = arguments.allowUnsigned;
    FirmwarePackage package = ReadFirmwarePackageFile(arguments.imagePath, reading);
    const std::string cannot = "The firmware package " + PrintableText(arguments.imagePath) +
                               " cannot be used, so nothing was sent to the device. ";
    const PackageFault fault = package.problem.fault;
    // A signer problem is the one refusal that offers --allow-unsigned. Altered contents, tested
    // next, end as not trusted too but get no such advice; the remaining problems mean the package
    // is unusable.
    if (IsSignerFault(fault))
        return Refused(UpdateEnd::PackageNotTrusted,
                       cannot + package.problem.message +
                           " Ask its vendor for a package signed by a trusted certificate, or "
                           "write it all the same with --allow-unsigned if you trust it.");
    if (fault == PackageFault::PayloadAltered || fault == PackageFault::MetainfoAltered)
        return Refused(UpdateEnd::PackageNotTrusted, cannot + package.problem.message);
    if (!package.problem.Ok())
        return Refused(UpdateEnd::ImageRejected, cannot + package.problem.message);

    ImageChoice choice;
    // The version rule compares numbers, so a release version that does not parse is refused, even
    // for a correctly signed package.
    choice.version = ParseVersionNumbers(package.metainfo.release.version);
    if (!choice.version)
        return Refused(UpdateEnd::ImageRejected,
                       cannot + "Its release version \"" + package.metainfo.release.version +
                           "\" is not of the form X.Y that the device reports.");
    if (!package.untrusted.Ok())
        choice.trustNotice = "Warning: --allow-unsigned: " + package.untrusted.message +
                             " It is written all the same.";
    choice.ignoreRequirements = arguments.ignoreRequirements;
    // Moved last, because the version and the trust notice above are still read from the package.
    choice.package = std::move(package.metainfo);
    choice.image.emplace(std::move(package.image.bytes));
    return choice;
}

}  // namespace

// The first variable that is set and not empty wins, and its value is returned unchanged: an empty
// LC_ALL with LANG=de_DE.UTF-8 gives "de_DE.UTF-8".
std::string UserLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

ImageChoice ChooseImage(const CliArguments& arguments, const FirmwareVersion& carried) {
    if (arguments.imagePath.empty()) {
        ImageChoice choice;
        choice.image = FirmwareImage::LoadEmbedded();
        if (!choice.image) return Refused(UpdateEnd::NoImage, "");
        choice.version = carried;
        return choice;
    }
    // Only the name decides, before anything is read, so a package under another name is treated
    // as a plain image.
    if (IsPackageFileName(arguments.imagePath)) return ChoosePackage(arguments);

    ImageFileContent content = ReadImageFile(arguments.imagePath);
    if (!content.problem.Ok())
        return Refused(UpdateEnd::ImageRejected,
                       "The image file " + PrintableText(arguments.imagePath) +
                           " cannot be used, so nothing was sent to the device. " +
                           content.problem.message);
    ImageChoice choice;
    // A version given by the user beats the marker: --image-version 3.31 on an image marked 3.30
    // counts as 3.31. With neither, only --downgrade goes on, and the version stays empty.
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
    // A developer's explicit file: nobody vouches for it but its giver.
    choice.trustNotice = "The image file " + PrintableText(arguments.imagePath) +
                         " is not signed; it is used as given.";
    // The bytes are moved only now, after the marker search has read them.
    choice.image.emplace(std::move(content.bytes));
    return choice;
}
