/*
 * Decides whether a firmware package may go to a device, and words the refusal when it may not.
 * CheckPackageFit first looks for a GUID that the package shares with the device's instance ids,
 * then tests the package's requirements in their order against the running firmware. The first
 * failure ends the check with its sentence. The verdict depends on the arguments alone; no state
 * is kept between calls.
 */
#include "core/PackageFit.h"

#include <algorithm>

#include "core/DeviceState.h"
#include "discovery/DeviceLookup.h"
#include "package/InstanceGuid.h"

namespace {

// Hardware numbers a package may name, for saying whom it is for.
constexpr std::int32_t HighestKnownHardware = 15;

// The instance id becomes its GUID text first and is then matched by exact string equality, so
// both sides must use the same spelling, letter case included.
bool Provides(const Metainfo& metainfo, const std::string& instanceId) {
    const std::string guid = InstanceIdGuid(instanceId);
    return std::find(metainfo.providedGuids.begin(), metainfo.providedGuids.end(), guid) !=
           metainfo.providedGuids.end();
}

// Whom the package is for, in words: a model or hardware number of the
// family when one of its GUIDs is theirs, else its GUIDs.
std::string Intended(const Metainfo& metainfo) {
    // The lowest matching hardware number wins, its model before its number. The family id,
    // ids[0], is left out: CheckPackageFit calls this only after that id found no match.
    for (std::int32_t hardware = 0; hardware <= HighestKnownHardware; ++hardware) {
        const std::vector<std::string> ids = DeviceInstanceIds(hardware);
        if (Provides(metainfo, ids[1])) return "the " + ModelName(hardware);
        if (Provides(metainfo, ids[2]))
            return "the " + ModelName(hardware) + " of hardware " + std::to_string(hardware);
    }
    std::string guids;
    for (const std::string& guid : metainfo.providedGuids)
        guids += (guids.empty() ? "" : ", ") + guid;
    // GUIDs A and B read "devices with the GUIDs A, B".
    return "devices with the GUID" + std::string(metainfo.providedGuids.size() > 1 ? "s " : " ") +
           guids;
}

// One requirement operator, with the words that surround the version in the refusal: for a version
// V, "ge" reads "V or newer" and "lt" reads "older than V".
struct Comparison {
    const char* compare;
    const char* before;  // the words before the version
    const char* after;   // the words after it
    bool (*holds)(const FirmwareVersion& running, const FirmwareVersion& wanted);
};

// The running version is the left operand: 1.3 against "ge" 1.4 does not hold. The lambdas capture
// nothing, so they convert to plain function pointers.
constexpr Comparison Comparisons[] = {
    {"ge", "", " or newer", [](const auto& r, const auto& w) { return r >= w; }},
    {"gt", "newer than ", "", [](const auto& r, const auto& w) { return r > w; }},
    {"eq", "exactly ", "", [](const auto& r, const auto& w) { return r == w; }},
    {"ne", "any but ", "", [](const auto& r, const auto& w) { return r != w; }},
    {"le", "", " or older", [](const auto& r, const auto& w) { return r <= w; }},
    {"lt", "older than ", "", [](const auto& r, const auto& w) { return r < w; }},
};

std::string DeviceWords(const FirmwareVersion& running, std::int32_t hardwareType) {
    return "this " + ModelName(hardwareType) + " (hardware " + std::to_string(hardwareType) +
           ") runs " + VersionText(running);
}

}  // namespace

std::vector<std::string> DeviceInstanceIds(std::int32_t hardwareType) {
    // Intended reads this list by position, so the order must stay.
    const std::string family = ApplicationInstanceId();
    return {family, family + "&MODEL_" + ModelName(hardwareType),
            family + "&HW_" + std::to_string(hardwareType)};
}

PackageFit CheckPackageFit(const Metainfo& metainfo, const FirmwareVersion& running,
                           std::int32_t hardwareType) {
    const std::vector<std::string> ids = DeviceInstanceIds(hardwareType);
    // One shared GUID is enough, so a package for the family fits each of its models.
    if (std::none_of(ids.begin(), ids.end(),
                     [&](const std::string& id) { return Provides(metainfo, id); }))
        return {PackageFitEnd::OtherDevice,
                "The package " + metainfo.id + " " + metainfo.release.version + " is for " +
                    Intended(metainfo) + ", but " + DeviceWords(running, hardwareType)};

    for (const MetainfoRequirement& requirement : metainfo.requirements) {
        const Comparison* comparison = nullptr;
        for (const Comparison& candidate : Comparisons)
            if (requirement.compare == candidate.compare) comparison = &candidate;
        const auto wanted = ParseVersionNumbers(requirement.version);
        // A requirement that cannot be evaluated counts as unmet. This must precede the use of
        // comparison and wanted below, which may both be empty.
        if (!comparison || !wanted)
            return {PackageFitEnd::NeedsOtherVersion,
                    "The package " + metainfo.id + " " + metainfo.release.version +
                        " requires a running firmware this updater cannot compare (\"" +
                        requirement.compare + " " + requirement.version + "\"), and " +
                        DeviceWords(running, hardwareType)};
        if (!comparison->holds(running, *wanted))
            return {PackageFitEnd::NeedsOtherVersion,
                    "The package " + metainfo.id + " " + metainfo.release.version +
                        " needs the device to run " + comparison->before + VersionText(*wanted) +
                        comparison->after + " first, but " + DeviceWords(running, hardwareType)};
    }
    return {};
}
