#include <sys/stat.h>

#include <string>

#include "common/OutsideText.h"
#include "common/SystemRoot.h"
#include "core/PortAccessHint.h"

namespace {

// The device rule's name, and the places udev reads rules from: the
// package's, then the administrator's.
constexpr char kRuleName[] = "70-mervix.rules";
constexpr const char* kRuleDirectories[] = {"/usr/lib/udev/rules.d/", "/lib/udev/rules.d/",
                                            "/etc/udev/rules.d/"};

bool RuleInstalled() {
    for (const char* directory : kRuleDirectories) {
        struct stat seen {};
        const std::string path = SystemRoot() + directory + kRuleName;
        if (stat(path.c_str(), &seen) == 0 && S_ISREG(seen.st_mode)) return true;
    }
    return false;
}

}  // namespace

std::string PortAccessHint(const std::string& portName) {
    const std::string refused = "No permission to open " + PrintableText(portName);
    // Installed with the package, the rule grants the access once the
    // device is plugged in after it: it was plugged in before.
    if (RuleInstalled())
        return refused +
               ". The updater's device rule is installed: unplug the device and plug it back in "
               "so that the rule gives you access.";
    return refused + ": copy the udev rule " + kRuleName +
           " that comes with the updater to /etc/udev/rules.d/ and plug the device back in, or "
           "add your user to the port's group (usually 'dialout') and log in again.";
}

std::string RegistryAccessHint() {
    // A system root that is not there is no question of permission.
    const std::string root = SystemRoot();
    struct stat status {};
    if (!root.empty() && ::stat(root.c_str(), &status) != 0)
        return "The system root " + PrintableText(root) +
               " (MERVIX_SYSROOT) does not exist: point MERVIX_SYSROOT at a directory that "
               "holds sys/ and dev/, or unset it.";
    return "No permission to read the device list (/sys/class/tty): run the updater as a user "
           "who may read it, or check how /sys is mounted (a container may hide it).";
}

std::string PortRefusalCause() {
    return "no permission";
}
