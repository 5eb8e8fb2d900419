// The shipped udev rules cover both device identities as the kernel spells
// them (lower-case hex), with user access and ModemManager kept away.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string RuleFor(const std::string& rules, const std::string& product) {
    std::istringstream lines(rules);
    std::string line;
    const std::string match = "ATTRS{idVendor}==\"2341\", ATTRS{idProduct}==\"" + product + "\"";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() != '#' && line.find(match) != std::string::npos) {
            return line;
        }
    }
    return {};
}

TEST(UdevRules, BothIdentitiesGetAccessAndModemManagerIgnore) {
    std::ifstream file(MERVIX_UDEV_RULES);
    ASSERT_TRUE(file) << MERVIX_UDEV_RULES;
    std::stringstream content;
    content << file.rdbuf();
    for (const char* product : {"804d", "004d"}) {
        const std::string rule = RuleFor(content.str(), product);
        ASSERT_FALSE(rule.empty()) << product;
        EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
        EXPECT_NE(rule.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), std::string::npos) << rule;
    }
}

}  // namespace
