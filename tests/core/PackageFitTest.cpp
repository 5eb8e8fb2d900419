// Whether a package fits the device: its GUIDs against those of the device's
// instance ids (values from Python's uuid.uuid5 in the DNS namespace), its
// requirements against the running firmware, and both identities named in
// the refusal.
#include <gtest/gtest.h>

#include "core/PackageFit.h"

namespace {

// uuid5(NAMESPACE_DNS, ...) of the instance ids, computed independently.
const std::string Family = "76f4f6e5-ebd6-5de8-8fdf-463b820c4c9d";   // USB\VID_2341&PID_804D
const std::string Model3G = "e49d1447-4440-5ade-b7e7-09ee903fe3ed";  // ...&MODEL_MERVIX-3G

// Builds a package with the id and the version, 3.40, that the refusal sentences in the rows
// quote. Without the second argument it sets no requirement, so its GUIDs alone decide.
Metainfo Package(std::vector<std::string> guids,
                 std::vector<MetainfoRequirement> requirements = {}) {
    Metainfo metainfo;
    metainfo.id = "com.mervix.board.firmware";
    metainfo.release.version = "3.40";
    metainfo.providedGuids = std::move(guids);
    metainfo.requirements = std::move(requirements);
    return metainfo;
}

// Hardware type 2 yields the MERVIX-4G model id and HW_2, while the family id carries nothing of
// the hardware. Comparing whole vectors also fixes the order, from the family to the exact
// hardware.
TEST(PackageFit, InstanceIdsNameTheFamilyTheModelAndTheHardware) {
    EXPECT_EQ(DeviceInstanceIds(2),
              (std::vector<std::string>{"USB\\VID_2341&PID_804D",
                                        "USB\\VID_2341&PID_804D&MODEL_MERVIX-4G",
                                        "USB\\VID_2341&PID_804D&HW_2"}));
}

// One GUID in common is enough: the model row lists its match second. The requirement rows use the
// family GUID, which fits the device, so their outcome comes from the requirement and not from an
// identity mismatch.
TEST(PackageFit, GuidsAndRequirementsDecide) {
    struct Row {
        const char* name;
        Metainfo package;
        FirmwareVersion running;
        std::int32_t hardware;
        PackageFitEnd end;
        const char* sentence;
    };
    // With 3.30 running, "ge 3.5" is met because the minors compare as 30 and 5; as text, "30"
    // would sort before "5" and the package would be refused. "gt 3.30" fails on equality, which
    // "ge 3.30" accepts. A comparison the check does not know refuses the package instead of being
    // ignored.
    const Row rows[] = {
        {"family", Package({Family}), {3, 30}, 1, PackageFitEnd::Fits, ""},
        {"model",
         Package({"00000000-0000-5000-8000-000000000000", Model3G}),
         {3, 30},
         1,
         PackageFitEnd::Fits,
         ""},
        {"another model",
         Package({Model3G}),
         {3, 30},
         2,
         PackageFitEnd::OtherDevice,
         "The package com.mervix.board.firmware 3.40 is for the MERVIX-3G, but this MERVIX-4G "
         "(hardware 2) runs v3.30"},
        {"another family",
         Package({"4a1bd3b8-2a4c-5e4e-8a0f-9c2b3e6d7f11"}),
         {3, 30},
         1,
         PackageFitEnd::OtherDevice,
         "is for devices with the GUID 4a1bd3b8-2a4c-5e4e-8a0f-9c2b3e6d7f11, but this MERVIX-3G "
         "(hardware 1) runs v3.30"},
        {"newer running firmware needed",
         Package({Family}, {{"ge", "3.35"}}),
         {3, 30},
         1,
         PackageFitEnd::NeedsOtherVersion,
         "The package com.mervix.board.firmware 3.40 needs the device to run v3.35 or newer "
         "first, but this MERVIX-3G (hardware 1) runs v3.30"},
        {"requirement met",
         Package({Family}, {{"ge", "3.30"}}),
         {3, 30},
         1,
         PackageFitEnd::Fits,
         ""},
        {"minor compared as a number",
         Package({Family}, {{"ge", "3.5"}}),
         {3, 30},
         1,
         PackageFitEnd::Fits,
         ""},
        {"greater than",
         Package({Family}, {{"gt", "3.30"}}),
         {3, 30},
         1,
         PackageFitEnd::NeedsOtherVersion,
         "run newer than v3.30 first"},
        {"older wanted",
         Package({Family}, {{"lt", "3.0"}}),
         {3, 30},
         1,
         PackageFitEnd::NeedsOtherVersion,
         "run older than v3.0 first"},
        {"unknown comparison",
         Package({Family}, {{"glob", "3.*"}}),
         {3, 30},
         1,
         PackageFitEnd::NeedsOtherVersion,
         "cannot compare (\"glob 3.*\")"},
    };
    for (const Row& row : rows) {
        const PackageFit fit = CheckPackageFit(row.package, row.running, row.hardware);
        EXPECT_EQ(fit.end, row.end) << row.name << ": " << fit.sentence;
        // The expected text may stand anywhere in the sentence, so a row can quote just the part
        // it is about.
        EXPECT_NE(fit.sentence.find(row.sentence), std::string::npos)
            << row.name << ": " << fit.sentence;
        EXPECT_FALSE(fit.sentence.ends_with(".")) << row.name << ": the face ends the sentence";
        // A sentence is present exactly when the package is refused; a fit that still explained
        // something would fail here.
        EXPECT_EQ(fit.sentence.empty(), row.end == PackageFitEnd::Fits) << row.name;
    }
}

}  // namespace
