// The exit codes a user reads about are the exit codes the tool has: --help
// (made from the table), the manual page's EXIT STATUS, the command-line
// tool's table in docs/cli.md and the rollout table in docs/fleet.md each
// list every code of the end tables, and no other.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ToolProcess.h"
#include "core/ExitCode.h"

namespace {

using Codes = std::set<int>;

// A stop by a signal is 128 + n: every listing shows it as one code, 128.
Codes TableCodes() {
    Codes codes;
    for (const ExitCodeRow& row : ExitCodeTable()) codes.insert(ToInt(row.code));
    return codes;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a text from the first that starts with start to the next that
// starts with end (not included).
std::vector<std::string> Section(const std::string& text, const std::string& start,
                                 const std::string& end) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : Lines(text)) {
        if (in && line.starts_with(end)) break;
        if (line.starts_with(start)) in = true;
        if (in) lines.push_back(line);
    }
    return lines;
}

// The codes in a table cell: "6, 7", "129-192" (a signal's), "128 + n".
void AddCodes(const std::string& cell, Codes& codes) {
    static const std::regex number(R"(\d+)");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), number);
         it != std::sregex_iterator(); ++it) {
        const int code = std::stoi(it->str());
        codes.insert(code > 128 ? 128 : code);
    }
}

// The first cell of each row of the Markdown tables in the lines.
Codes MarkdownTableCodes(const std::vector<std::string>& lines) {
    Codes codes;
    for (const std::string& line : lines) {
        if (!line.starts_with("| ") || line.starts_with("| exit code")) continue;
        AddCodes(line.substr(2, line.find(" |", 2) - 2), codes);
    }
    return codes;
}

TEST(CliExitCodesListed, EveryListingHoldsTheEndTablesCodes) {
    const Codes expected = TableCodes();

    Codes help;
    const ToolRun run = RunTool({"--help"}, "");
    for (const std::string& line : Section(run.out, "Exit codes:", "With --all")) {
        std::smatch code;
        if (std::regex_search(line, code, std::regex(R"(^ +(\d+)(\+n)?  )")))
            help.insert(std::stoi(code[1]));
    }
    EXPECT_EQ(help, expected) << run.out;

    Codes manual;
    const std::vector<std::string> exitStatus = Section(
        FileText(MERVIX_SOURCE_DIR "/packaging/man/mervix-update.1"), ".SH EXIT STATUS", ".SH ");
    for (std::size_t i = 0; i + 1 < exitStatus.size(); ++i) {
        if (exitStatus[i] == ".TP") AddCodes(exitStatus[i + 1], manual);
    }
    EXPECT_EQ(manual, expected);

    EXPECT_EQ(MarkdownTableCodes(
                  Section(FileText(MERVIX_SOURCE_DIR "/docs/cli.md"), "## Exit codes", "## ")),
              expected)
        << "docs/cli.md";
    EXPECT_EQ(MarkdownTableCodes(Section(FileText(MERVIX_SOURCE_DIR "/docs/fleet.md"),
                                         "## 4. What the exit code means", "## ")),
              expected)
        << "docs/fleet.md";
}

}  // namespace
