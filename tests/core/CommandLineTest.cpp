/*
 * Checks which parameter lists turn on the downgrade switch. Each row gives a whole list and the
 * expected answer, and the rows run under the C.UTF-8 locale, which is put back to "C" after the
 * last one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/CommandLine.h"

namespace {

struct SwitchCase {
    std::vector<std::string> parameters;
    bool downgrade;
};

class DowngradeSwitchTest : public ::testing::TestWithParam<SwitchCase> {
  protected:
    static void SetUpTestSuite() { std::setlocale(LC_ALL, "C.UTF-8"); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
};

TEST_P(DowngradeSwitchTest, MatchesOneWholeParameterInAnyCase) {
    const SwitchCase& c = GetParam();
    std::string shown;
    // Brackets round each parameter make blanks, empty parameters and the borders between them
    // visible in a failure message: "/DOWN" and "GRADE" show as [/DOWN][GRADE].
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    EXPECT_EQ(HasDowngradeSwitch(c.parameters), c.downgrade) << shown;
}

// The slash form counts in any case, the double-dash form in lower case. One match anywhere in the
// list is enough, even beside a near miss such as /DOWNGRADE=1; a match split over two parameters
// is not.
INSTANTIATE_TEST_SUITE_P(
    Table, DowngradeSwitchTest,
    ::testing::Values(SwitchCase{{"/DOWNGRADE"}, true}, SwitchCase{{"/downgrade"}, true},
                      SwitchCase{{"/Downgrade"}, true},
                      SwitchCase{{"/DOWNGRADE", "/DOWNGRADE"}, true},
                      SwitchCase{{"-x", "file.bin", "/downGRADE", "more"}, true},
                      SwitchCase{{"/downgrade", "/DOWNGRADE=1"}, true}, SwitchCase{{}, false},
                      SwitchCase{{""}, false}, SwitchCase{{"/DOWNGRADE "}, false},
                      SwitchCase{{" /DOWNGRADE"}, false}, SwitchCase{{"-DOWNGRADE"}, false},
                      SwitchCase{{"/DOWNGRADE=1"}, false}, SwitchCase{{"DOWNGRADE"}, false},
                      SwitchCase{{"/DOWNGRAD"}, false}, SwitchCase{{"//DOWNGRADE"}, false},
                      SwitchCase{{"/DOWN", "GRADE"}, false},
                      SwitchCase{{"/DOWNGRADE /DOWNGRADE"}, false},
                      SwitchCase{{"--downgrade"}, true}, SwitchCase{{"x", "--downgrade"}, true},
                      SwitchCase{{"--DOWNGRADE"}, false}, SwitchCase{{"--downgrade=1"}, false}));

}  // namespace
