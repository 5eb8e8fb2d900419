// An executable built without the embedded resources: the version lookup and
// the image lookup report them missing instead of failing.
#include <gtest/gtest.h>

#include "bootloader/FirmwareImage.h"
#include "core/VersionResource.h"

TEST(NoVersionResource, LoadsNothingAndTheCarriedVersionIsZero) {
    const auto info = LoadOwnVersionResource();
    EXPECT_EQ(info, nullptr);
    const CarriedVersion version = ReadCarriedFirmwareVersion(info.get());
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(version.minor, 0);
}

TEST(NoEmbeddedImage, ImageLookupIsEmptyAndLoadingGivesNothing) {
    EXPECT_TRUE(EmbeddedFirmwareImageBytes().empty());
    EXPECT_FALSE(FirmwareImage::LoadEmbedded().has_value());
}
