// An executable built without the embedded resources: the image lookup
// reports the image missing instead of failing.
#include <gtest/gtest.h>

#include "bootloader/FirmwareImage.h"

TEST(NoEmbeddedImage, ImageLookupIsEmptyAndLoadingGivesNothing) {
    EXPECT_TRUE(EmbeddedFirmwareImageBytes().empty());
    EXPECT_FALSE(FirmwareImage::LoadEmbedded().has_value());
}
