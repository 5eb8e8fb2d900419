// What a terminal user expects of the tool: usage errors that name the bad
// word and suggest the right one, help in every usual spelling, a progress
// line that fits the terminal, each step announced as it starts, and the
// quiet and verbose modes.
#include <gtest/gtest.h>

#include "CliOnDevice.h"
#include "CliScenario.h"
#include "cli/Arguments.h"
#include "cli/CommandTable.h"
#include "cli/OptionTable.h"
#include "cli/ProgressBar.h"
#include "cli/UsageError.h"

namespace {

// Returns the message for a refused command line. "(accepted)" matches no expected text, so a line
// wrongly let through fails with a readable difference.
std::string ErrorFor(const std::vector<std::string>& parameters) {
    UsageError error;
    if (ParseArguments(parameters, &error)) return "(accepted)";
    return UsageErrorText(error);
}

TEST(CliUsageErrors, NameTheWordAtFaultAndSuggestTheNearestValidOne) {
    struct Case {
        std::vector<std::string> parameters;
        const char* text;
    };
    // A suggestion appears only for a near miss: 'udpate' gets one, 'frobnicate' none. Words
    // without dashes are compared with the options too, as 'json' shows. The escape sequence must
    // come back as visible text, or the error message itself would clear the user's screen. When
    // '--all' precedes '--device' the message still names '--device' first, so the order there is
    // not the order typed. An attached but empty value, '--device=', counts as missing.
    const Case cases[] = {
        {{}, "no command given (status, update, verify, watch, list)"},
        {{"--json"}, "no command given (status, update, verify, watch, list)"},
        {{"stat"}, "unknown command 'stat'; did you mean 'status'?"},
        {{"STATUS"}, "unknown command 'STATUS'; did you mean 'status'?"},
        {{"udpate"}, "unknown command 'udpate'; did you mean 'update'?"},
        {{"hlep"}, "unknown command 'hlep'; did you mean 'help'?"},
        {{"json", "status"}, "unknown command 'json'; did you mean '--json'?"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--jsn", "status"}, "unknown option '--jsn'; did you mean '--json'?"},
        {{"status", "--downgarde"}, "unknown option '--downgarde'; did you mean '--downgrade'?"},
        {{"update", "-downgrade"}, "unknown option '-downgrade'; did you mean '--downgrade'?"},
        {{"--verbsoe", "status"}, "unknown option '--verbsoe'; did you mean '--verbose'?"},
        {{"-x", "status"}, "unknown option '-x'"},
        {{"status", ""}, "unknown command ''"},
        {{"status", "now"}, "unexpected 'now' after 'status'"},
        {{"status", "\x1b[2J"}, "unexpected '\\x1b[2J' after 'status'"},
        {{"status", "update"}, "one command at a time: 'status' and 'update'"},
        {{"update", "update"}, "one command at a time: 'update' and 'update'"},
        {{"--version", "--json"}, "'--version' stands alone"},
        {{"-q", "-v", "status"}, "'-q' and '-v' exclude each other"},
        {{"update", "--image"}, "'--image' needs a value after it"},
        {{"update", "--image", "a.bin", "--image", "b.bin"}, "'--image' given twice"},
        {{"status", "--image", "a.bin"},
         "'--image' goes only with 'update, verify or watch --update'"},
        {{"update", "--image-version", "3.4"}, "'--image-version' goes only with '--image'"},
        {{"status", "--all"}, "'--all' goes only with 'update or verify'"},
        {{"update", "--all", "--device", "1-1.4"}, "'--device' and '--all' exclude each other"},
        {{"list", "--device", "1-1.4"}, "'--device' goes only with 'status, update or verify'"},
        {{"watch", "--record", "a.csv"}, "'--record' goes only with 'watch --update'"},
        {{"update", "--update"}, "'--update' goes only with 'watch'"},
        {{"watch", "--image", "a.bin"},
         "'--image' goes only with 'update, verify or watch --update'"},
        {{"watch", "--downgrade"},
         "'--downgrade' goes only with 'status, update or watch --update'"},
        {{"verify", "--downgrade"},
         "'--downgrade' goes only with 'status, update or watch --update'"},
        {{"verify", "--image", "a.bin", "--image-version", "3.4"},
         "'--image-version' goes only with 'update or watch --update'"},
        {{"status", "--json=yes"}, "'--json' does not take 'yes'"},
        {{"status", "--device="}, "'--device' needs a value after it"},
        {{"status", "--device=1-1.1", "--device", "1-1.2"}, "'--device' given twice"},
        {{"list", "--all"}, "'--all' goes only with 'update or verify'"},
        {{"lsit"}, "unknown command 'lsit'; did you mean 'list'?"},
        {{"update", "--image", "a.hex", "--image-version", "x"},
         "'--image-version' does not take 'x'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets make an empty word visible in a failure: "status" and "" show as [status]
        // [].
        for (const std::string& p : c.parameters) shown += " [" + p + "]";
        EXPECT_EQ(ErrorFor(c.parameters), c.text) << shown;
    }
}

// A value each option takes, for the command lines below.
std::string ValueFor(const OptionRow& row) {
    // Chosen by the placeholder the table shows for the value. A new placeholder whose values are
    // checked needs a branch here, or it is tried with "a.bin" and refused.
    return row.value == "X.Y" ? "3.4" : row.value == "PATH" ? "1-1.4" : "a.bin";
}

TEST(CliUsageErrors, EveryOptionIsAcceptedInEachFormTheTableGivesIt) {
    // The parser, the suggestions and the help all draw on the table; an
    // option it gives a form that the parser refused would be offered for
    // ever.
    for (const CommandRow& command : CommandTable()) {
        // Some commands take another form when a switch is added, as watch does with --update, and
        // then accept other options. The second pass adds that switch.
        for (const bool switched : {false, true}) {
            const CommandForm form = switched ? command.switchedForm : command.form;
            // A command whose switch changes nothing was already covered by the first pass.
            if (switched && form == command.form) continue;
            for (const OptionRow& row : OptionTable()) {
                // Forms is a set of bits, one for each command form. Options that stand alone
                // would be refused beside a command, so they get their own loop below.
                if ((row.forms & FormBit(form)) == 0 || row.alone) continue;
                for (const bool attached : {false, true}) {
                    std::vector<std::string> parameters{std::string(command.word)};
                    if (switched) parameters.emplace_back(command.formSwitch);
                    // An option such as --image-version is refused without its partner --image, so
                    // the partner goes in first, with a value if it takes one. Only one level is
                    // followed: a partner that needed a third option would make the line fail.
                    if (!row.needs.empty()) {
                        const OptionRow& needed = OptionRowOf(row.needs);
                        parameters.emplace_back(needed.name);
                        if (!needed.value.empty()) parameters.push_back(ValueFor(needed));
                    }
                    // An option without a value has no attached form, so both passes of the loop
                    // try the same line.
                    if (row.value.empty())
                        parameters.emplace_back(row.name);
                    else if (attached)
                        parameters.push_back(std::string(row.name) + "=" + ValueFor(row));
                    else
                        parameters.insert(parameters.end(), {std::string(row.name), ValueFor(row)});
                    UsageError error;
                    const auto parsed = ParseArguments(parameters, &error);
                    EXPECT_TRUE(parsed) << command.word << (switched ? " (switched) " : " ")
                                        << row.name << ": " << UsageErrorText(error);
                    // The expectation above does not stop the test, so a refused line must not be
                    // dereferenced here.
                    if (parsed) {
                        EXPECT_EQ(parsed->command, command.command) << row.name;
                    }
                }
            }
        }
    }
    for (const OptionRow& row : OptionTable()) {
        if (!row.alone) continue;
        // Parsed without an error object, which the parser therefore has to accept as optional.
        const auto parsed = ParseArguments(std::vector<std::string>{std::string(row.name)});
        EXPECT_TRUE(parsed) << row.name;
    }
}

// What a value given as "--name=value" or as the next word ends up as.
TEST(CliArguments, AValueAttachedWithAnEqualsSignIsTheSameAsTheNextWord) {
    for (const bool attached : {false, true}) {
        // The path a=b.hex contains an equals sign itself: only the first one separates name and
        // value, so the path must arrive whole.
        const std::vector<std::string> parameters =
            attached ? std::vector<std::string>{"update", "--device=1-1.1", "--image=a=b.hex",
                                                "--image-version=3.4", "--log=run.log"}
                     : std::vector<std::string>{"update",  "--device", "1-1.1",
                                                "--image", "a=b.hex",  "--image-version",
                                                "3.4",     "--log",    "run.log"};
        const auto parsed = ParseArguments(parameters);
        ASSERT_TRUE(parsed) << attached;
        EXPECT_EQ(parsed->device, "1-1.1");
        EXPECT_EQ(parsed->imagePath, "a=b.hex");
        EXPECT_EQ(parsed->imageVersion, "3.4");
        EXPECT_EQ(parsed->logPath, "run.log");
    }
}

TEST(CliArguments, HelpInEveryUsualSpellingAndVerbosityAnywhere) {
    struct Case {
        std::vector<std::string> parameters;
        CliCommand command;
        // The command whose help is wanted; Help stands for the general text and is also the value
        // when no help was asked for.
        CliCommand helpTopic;
        Verbosity verbosity;
    };
    // A help option wins wherever it stands, and a command beside it becomes the topic instead of
    // being run. Repeating the quiet option is harmless, unlike an option with a value, which may
    // be given only once.
    const Case cases[] = {
        {{"-h"}, CliCommand::Help, CliCommand::Help, Verbosity::Normal},
        {{"--help"}, CliCommand::Help, CliCommand::Help, Verbosity::Normal},
        {{"help"}, CliCommand::Help, CliCommand::Help, Verbosity::Normal},
        {{"--help", "--json"}, CliCommand::Help, CliCommand::Help, Verbosity::Normal},
        {{"status", "--help"}, CliCommand::Help, CliCommand::Status, Verbosity::Normal},
        {{"help", "update"}, CliCommand::Help, CliCommand::Update, Verbosity::Normal},
        {{"update", "--downgrade", "-h"}, CliCommand::Help, CliCommand::Update, Verbosity::Normal},
        {{"-q", "status"}, CliCommand::Status, CliCommand::Help, Verbosity::Quiet},
        {{"update", "--quiet", "-q"}, CliCommand::Update, CliCommand::Help, Verbosity::Quiet},
        {{"status", "-v"}, CliCommand::Status, CliCommand::Help, Verbosity::Verbose},
        {{"--verbose", "--json", "update"},
         CliCommand::Update,
         CliCommand::Help,
         Verbosity::Verbose},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseArguments(c.parameters);
        ASSERT_TRUE(parsed) << c.parameters.front();
        EXPECT_EQ(parsed->command, c.command) << c.parameters.front();
        EXPECT_EQ(parsed->helpTopic, c.helpTopic) << c.parameters.front();
        EXPECT_EQ(parsed->verbosity, c.verbosity) << c.parameters.front();
    }
}

TEST(CliProgressBar, FitsTheTerminalWidthDroppingDetailsFirst) {
    // Nine blocks of 4096 are 36864 bytes, 50.6 percent of 72832. The line shows 50, so the share
    // is cut and not rounded.
    const UpdateProgress half{36864, 72832, 9, 18};
    const std::string counts = "  50%  block 9/18";
    const std::string bytes = "  36864/72832 bytes";
    const auto bar = [](std::size_t filled, std::size_t empty) {
        return "[" + std::string(filled, '#') + std::string(empty, '.') + "]";
    };
    struct Case {
        int columns;
        std::string line;
    };
    // The counts take 17 characters, the bytes 19 and the brackets 2. At 49 columns a bar of 10
    // makes 48 characters, which just fits. At 48 it no longer does, so the bytes go and the bar
    // grows to 48 - 1 - 19 = 28. At 24 even a bar of 5 would fill the line, so the bar goes, and
    // at 16 the block count follows. The percentage stays even at width 0.
    const Case cases[] = {
        {200, bar(33, 33) + counts + bytes},  // a third of the width
        {80, bar(15, 15) + counts + bytes},   // the bar of 30 up to 90 columns
        {49, bar(5, 5) + counts + bytes},     // the narrowest bar with the bytes
        {48, bar(14, 14) + counts},
        {40, bar(10, 10) + counts},
        {25, bar(2, 3) + counts},  // the narrowest bar
        {24, " 50%  block 9/18"},
        {16, " 50%"},
        {0, " 50%"},
    };
    for (const Case& c : cases) {
        const std::string line = ProgressBarText(half, c.columns);
        EXPECT_EQ(line, c.line) << c.columns << " columns";
        // The shortest text has four characters, so narrower terminals cannot be satisfied.
        // Elsewhere one column must stay free: a full line could wrap, and the carriage return
        // would then no longer lead back to its start.
        if (c.columns > 4) {
            EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns)) << c.columns;
        }
    }
}

// The run's standard error split at every line end and carriage return:
// what each redraw of the terminal's line shows.
std::vector<std::string> Redraws(const std::string& err) {
    // Empty pieces are left out, so a carriage return next to a line end adds nothing.
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : err) {
        if (c == '\r' || c == '\n') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The output may end without a line end; its last piece counts all the same.
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// The parameter is the terminal's width in columns.
class CliOnTerminal : public testing::TestWithParam<int> {};

TEST_P(CliOnTerminal, UpdateAnnouncesEachStepAndKeepsTheBarWithinTheWidth) {
    const int columns = GetParam();
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const ToolRun run = RunTool({"update"}, sim.Root(), 60000, columns);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    std::size_t bars = 0;
    std::vector<std::string> notices;
    for (const std::string& piece : Redraws(run.err)) {
        // The space matters: "Writing 18 blocks…" contains "block" too, but belongs to the
        // notices.
        if (piece.find("block ") != std::string::npos) {
            ++bars;
            EXPECT_LT(piece.size(), static_cast<std::size_t>(columns)) << piece;
        } else {
            notices.push_back(piece);
        }
    }
    // One redraw for each of the 18 blocks at least; further redraws are allowed.
    EXPECT_GE(bars, 18u) << run.err;
    // The steps in their order, the first before the wait for the
    // bootloader, so the user never faces seconds of silence.
    const std::vector<std::string> steps = {
        "Asking the device to restart into its bootloader…",
        "UPDATING FIRMWARE - DO NOT POWER DOWN",
        "Waiting for the device's bootloader…",
        "Opening the bootloader on ",
        "Erasing the application flash…",
        "Writing 18 blocks…",
        "Comparing the device's checksum with the image's…",
        "Resetting the device…",
        "Firmware written and verified; waiting up to 15 s for the device to restart.",
    };
    std::size_t next = 0;
    for (const std::string& notice : notices) {
        // Moves on only when the awaited step appears, so other notices may come between, but a
        // step missing or out of order stops the count. On failure, next is the index of the first
        // step not found in its place.
        if (next < steps.size() && notice.starts_with(steps[next])) ++next;
    }
    EXPECT_EQ(next, steps.size()) << run.err;
}

// The widths reach different layouts of the bar: 40 has no room for the bytes, 80 shows them
// beside a bar of 30, and 200 gives the bar a third of the width.
INSTANTIATE_TEST_SUITE_P(Columns, CliOnTerminal, testing::Values(40, 80, 200));

TEST(CliQuiet, PrintsOnlyTheResult) {
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();

    // Run before the update on the same device, while it still has the old firmware and an update
    // can be offered.
    const ToolRun status = RunTool({"-q", "status"}, sim.Root());
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(Lines(status.out),
              (std::vector<std::string>{"MERVIX-3G v3.30 on " + sim.PortName(0) + " - connected",
                                        "Update available: v3.30 -> v3.33"}));
    EXPECT_EQ(status.err, "");

    // Given a terminal of 80 columns on purpose: there a normal run would draw its bar, so the
    // empty standard error shows that quiet suppresses it.
    const ToolRun update = RunTool({"update", "--quiet"}, sim.Root(), 60000, 80);
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(Lines(update.out).size(), 1u) << update.out;
    EXPECT_EQ(update.err, "");
}

TEST(CliVerbose, TracesEveryExchangeWithItsTiming) {
    SimDevice sim(OptionsFor(Running("3.30")));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const ToolRun run = RunTool({"-v", "update"}, sim.Root());
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> lines = Lines(run.err);
    // Looks only at lines that begin with a bracket, as the trace's do, so a notice that happens
    // to contain the same text does not count.
    const auto has = [&lines](const std::string& part) {
        for (const std::string& line : lines) {
            if (line.starts_with("[") && line.find(part) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("] -> \"ver;\"")) << run.err;
    // An arrow to the left marks what the device sent, with the carriage return made visible; the
    // parenthesis opens the timing.
    EXPECT_TRUE(has("] <- \"SW 3.30, HW 1\\r\"  (+")) << run.err;
    EXPECT_TRUE(has("] -> \"rst boot 3000;\"")) << run.err;
    // A firmware block is traced by its size, not by its contents.
    EXPECT_TRUE(has("] -> 4096 bytes")) << run.err;
    // The version query after the device's return.
    EXPECT_TRUE(has("] <- \"SW 3.33, HW 1\\r\"")) << run.err;
    // One progress line per block instead of a bar redrawn among the trace.
    EXPECT_EQ(run.err.find('\r' + std::string("[")), std::string::npos);
}

TEST(CliHelp, EverySpellingPrintsToStandardOutputAndSucceeds) {
    const std::vector<std::vector<std::string>> spellings = {
        {"-h"}, {"--help"}, {"help"}, {"status", "--help"}, {"help", "update"}};
    for (const auto& spelling : spellings) {
        const ToolRun run = RunTool(spelling, "");
        EXPECT_EQ(run.exitCode, 0) << spelling.front();
        EXPECT_TRUE(run.out.starts_with("usage: mervix-update ")) << run.out;
        // Help that was asked for is a result, not an error, so it can be piped to a pager with
        // nothing left over on standard error.
        EXPECT_EQ(run.err, "") << spelling.front();
    }
    // The loop would also pass if the topic were ignored, so the help for one command must differ
    // from the general text.
    EXPECT_NE(RunTool({"status", "--help"}, "").out, RunTool({"--help"}, "").out);
}

}  // namespace
