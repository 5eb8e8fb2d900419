// Lock names made of USB port paths, which come from the system registry and
// may hold anything.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lock/DeviceLock.h"

namespace {

// The table fixes the escaping: a leading dot is escaped while later ones stay, and an empty path
// becomes a lone percent sign, which no two-digit escape can equal.
TEST(DeviceLockName, KeepsPortPathsReadableAndEscapesTheRest) {
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"1-1.4", "1-1.4"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
         "PCIROOT%280%29%23PCI%281400%29%23USBROOT%280%29%23USB%282%29"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {"..", "%2E."},
        {"a\\b:c", "a%5Cb%3Ac"},
        {std::string("x\0y", 3), "x%00y"},
        {"tty\x1b[2J\xff", "tty%1B%5B2J%FF"},
        {"", "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceLockName(c.path), c.name) << c.path;
}

TEST(DeviceLockName, DistinctPathsGetDistinctBoundedNames) {
    // Escaping each # as three characters would need 1200, far over the 160 allowed, so long names
    // must be shortened and still differ when paths differ just in the last character or in
    // length.
    const std::string longPath(400, '#');
    std::string otherLongPath = longPath;
    otherLongPath.back() = '$';
    const std::string paths[] = {"1-1",  "1-1.1",  "1_1",         "1%2D1",
                                 "1-1%", longPath, otherLongPath, longPath.substr(0, 399)};
    std::set<std::string> names;
    for (const std::string& path : paths) {
        const std::string name = DeviceLockName(path);
        EXPECT_LE(name.size(), 160u) << path;
        EXPECT_EQ(name.find('/'), std::string::npos) << path;
        EXPECT_EQ(name.find('\\'), std::string::npos) << path;
        names.insert(name);
    }
    // The set merges equal names, so a collision lowers the count.
    EXPECT_EQ(names.size(), std::size(paths));
}

}  // namespace
