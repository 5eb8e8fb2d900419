/*
 * Reads a text table of window scenarios and plays one of them against a ScenarioWindow.
 * ReadScenarioTable splits each line into a verb and an argument, and ReadLine turns them into
 * settings of the scenario or into a step. RunScenarioSteps then takes the steps in order:
 * expectations are polled until they hold or time out, and actions such as a click are done at
 * once. While it polls, it keeps a history of the line under the bar, which "seen" steps search.
 * Dialogs are collected after each step, so that one no step expects fails the run.
 */
#include "WindowScenarios.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// \n and \\ in the table's texts.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash makes the next character literal, except that n becomes a newline. The pair
        // is consumed together, so an escaped backslash followed by n stays a backslash and an n.
        // A lone backslash at the end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of nothing but spaces has no first character to start from; without this return, substr
    // would throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "error MERVIX Updater | text" into the dialog step; false when malformed.
bool ReadDialog(const std::string& argument, ScenarioStep& step) {
    const std::size_t space = argument.find(' ');
    const std::size_t bar = argument.find(" | ");
    if (space == std::string::npos || bar == std::string::npos || bar < space) return false;
    step.icon = argument.substr(0, space);
    // For "error MERVIX Updater | text", space is 5 and bar is 20, so the caption is the 14
    // characters from 6 on and the text starts at 23. The first " | " divides them, so the text
    // may hold another one.
    step.caption = Trimmed(argument.substr(space + 1, bar - space - 1));
    step.text = Unescaped(argument.substr(bar + 3));
    return step.icon == "error" || step.icon == "warning";
}

// One line of a scenario; an empty answer, or what is wrong with it.
std::string ReadLine(const std::string& verb, const std::string& argument,
                     WindowScenario& scenario) {
    using Kind = ScenarioStep::Kind;
    // The verbs device, arguments, port and bootloader describe the scenario as a whole and return
    // before a step is made. "device none" also clears the simulator's arguments.
    if (verb == "device") {
        scenario.device = argument != "none";
        scenario.simulatorArguments =
            scenario.device ? Words(argument) : std::vector<std::string>{};
        return {};
    }
    if (verb == "arguments") {
        scenario.windowArguments = Words(argument);
        return {};
    }
    if (verb == "port") {
        if (argument != "refused") return "port takes \"refused\"";
        scenario.portRefused = true;
        return {};
    }
    if (verb == "bootloader") {
        if (argument != "inside-block") return "bootloader takes \"inside-block\"";
        scenario.bootloaderInsideBlock = true;
        return {};
    }
    ScenarioStep step;
    // Filled in for every verb, as most steps compare or use a text; ReadDialog later replaces it
    // with the part after the bar.
    step.text = Unescaped(argument);
    if (verb == "status") {
        step.kind = Kind::Status;
    } else if (verb == "button") {
        if (argument != "on" && argument != "off") return "button takes on or off";
        step.kind = Kind::Button;
        step.enabled = argument == "on";
    } else if (verb == "rows") {
        // Checked by hand because atoi gives 0 for text that is no number, which would pass for a
        // valid expectation of no rows.
        if (argument.empty() || argument.find_first_not_of("0123456789") != std::string::npos)
            return "rows takes a number";
        step.kind = Kind::Rows;
        step.count = std::atoi(argument.c_str());
    } else if (verb == "hint") {
        step.kind = Kind::Hint;
    } else if (verb == "line") {
        step.kind = Kind::Line;
    } else if (verb == "warning") {
        step.kind = Kind::Warning;
    } else if (verb == "click" || verb == "close" || verb == "replug") {
        if (!argument.empty()) return verb + " takes nothing";
        step.kind = verb == "click" ? Kind::Click : verb == "close" ? Kind::Close : Kind::Replug;
    } else if (verb == "notice") {
        step.kind = Kind::Notice;
    } else if (verb == "share") {
        // An empty text is found in every string, so such a step would pass whatever the window
        // shows.
        if (argument.empty()) return "share takes a text";
        step.kind = Kind::Share;
    } else if (verb == "versions") {
        step.kind = Kind::Versions;
    } else if (verb == "picture") {
        if (argument != "lit" && argument != "dimmed") return "picture takes lit or dimmed";
        step.kind = Kind::Picture;
        step.enabled = argument == "lit";
    } else if (verb == "update-all") {
        if (!argument.empty()) return "update-all takes nothing";
        step.kind = Kind::UpdateAll;
    } else if (verb == "snapshot") {
        if (argument.empty()) return "snapshot takes a name";
        step.kind = Kind::Snapshot;
    } else if (verb == "rows-fit") {
        if (!argument.empty()) return "rows-fit takes nothing";
        step.kind = Kind::RowsFit;
    } else if (verb == "seen") {
        if (argument.empty()) return "seen takes a text";
        step.kind = Kind::Seen;
    } else if (verb == "dialog" || verb == "dialog-within") {
        step.kind = Kind::Dialog;
        std::string rest = argument;
        if (verb == "dialog-within") {
            const std::size_t space = rest.find(' ');
            step.withinMs = std::atoi(rest.substr(0, space).c_str());
            // "500 error Caption | text" gives 500 ms, and the rest is read as a plain dialog.
            // Zero is refused because RunScenarioSteps checks the time only when withinMs is above
            // 0. A missing space must be caught before the substr below, which would otherwise
            // start at npos + 1, that is 0.
            if (step.withinMs <= 0 || space == std::string::npos)
                return "dialog-within takes milliseconds first";
            rest = rest.substr(space + 1);
        }
        if (!ReadDialog(rest, step)) return "dialog takes: error|warning CAPTION | TEXT";
    } else {
        return "unknown word \"" + verb + "\"";
    }
    // Reached only by a line that was read in full; each error above returns first, so a
    // half-filled step never gets into the scenario.
    scenario.steps.push_back(std::move(step));
    return {};
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Words the expectation for a failure message, in the same terms the step uses to report what it
// found. The text arrives with its names already replaced, while a dialog's caption still needs
// WithNames here.
std::string Expected(const ScenarioStep& step, const std::string& text,
                     const ScenarioNames& names) {
    switch (step.kind) {
        case ScenarioStep::Kind::Button:
            return step.enabled ? "enabled" : "disabled";
        case ScenarioStep::Kind::Rows:
            return std::to_string(step.count);
        case ScenarioStep::Kind::Picture:
            return step.enabled ? "lit" : "dimmed";
        case ScenarioStep::Kind::RowsFit:
            return "every column and bar inside the list";
        case ScenarioStep::Kind::Dialog:
            return "(" + step.icon + ") " + Quoted(WithNames(step.caption, names)) + ": " +
                   Quoted(text);
        default:
            return Quoted(text);
    }
}

}  // namespace

// One clock for the deadlines, the sampled lines and the dialogs. A dialog's shownMs is subtracted
// from directly in the "dialog-within" check, so a window has to stamp its dialogs with this
// clock; steady_clock does not jump when the system time is set.
long long SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string WithNames(std::string text, const ScenarioNames& names) {
    // The braces are part of each name, so "{port}" is not found inside "{bootloader-port}". The
    // names are replaced one after the other, so a value put in early is searched again for the
    // later names.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{port}", names.port},
                                      {"{bootloader-port}", names.bootloaderPort},
                                      {"{carried}", names.carried}}) {
        // The search goes on behind the inserted value, so a value that contains its own name is
        // not replaced again without end.
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

ScenarioTable ReadScenarioTable(const std::string& path) {
    ScenarioTable table;
    std::ifstream in(path);
    if (!in) {
        table.error = path + ": cannot be read";
        return table;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Lets a table with Windows line ends read the same; the carriage return would otherwise
        // become part of the last word or text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the first space divides, so further spaces belong to the argument: "status  ready"
        // expects " ready". Without a space, the whole line is the verb and the argument is empty.
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        std::string error;
        if (verb == "scenario") {
            table.scenarios.emplace_back();
            table.scenarios.back().name = argument;
        } else if (table.scenarios.empty()) {
            error = "a scenario line comes first";
        } else {
            error = ReadLine(verb, argument, table.scenarios.back());
            if (!table.scenarios.back().steps.empty())
                table.scenarios.back().steps.back().lineNumber = number;
        }
        if (!error.empty()) {
            // Reading stops at the first bad line, with a message such as "path:12: rows takes a
            // number". The scenarios read up to there stay in the table, so a caller has to look
            // at error before running them.
            table.error = path + ":" + std::to_string(number) + ": " + error;
            return table;
        }
    }
    return table;
}

// Returns 0 when the scenario passed and 1 at the first failure; the steps after a failed one are
// not run, since they build on the state it should have reached. Each step that runs is reported
// once, and a stray dialog at the end gets a report of its own.
int RunScenarioSteps(const WindowScenario& scenario, ScenarioWindow& window,
                     const ScenarioNames& names,
                     const std::function<void(bool passed, const std::string& what)>& report,
                     int stepTimeoutMs, int settleMs) {
    using Kind = ScenarioStep::Kind;
    // The line under the bar as it changed since the last click, with the
    // moment each text was first read.
    std::vector<std::pair<std::string, long long>> lines;
    // Index of the first entry in lines that a "seen" step may still match. It moves behind each
    // match, so consecutive steps have to find their texts in order.
    std::size_t seenUpTo = 0;
    long long lastSeenMs = 0;
    // Adds an entry only when the text differs from the last one, so A, A, B, A is kept as A, B,
    // A. A text that comes and goes between two samples is not recorded.
    const auto sample = [&] {
        std::string line = window.LineUnderBar();
        if (lines.empty() || lines.back().first != line) lines.emplace_back(line, SteadyNowMs());
    };
    // Samples before it asks, so that a "seen" condition can match the text on screen at this
    // moment. The condition is tried at least once, and once more after the last pause, before the
    // deadline counts.
    const auto waitFor = [&](const std::function<bool()>& done) {
        const long long deadline = SteadyNowMs() + stepTimeoutMs;
        for (;;) {
            sample();
            if (done()) return true;
            if (SteadyNowMs() > deadline) return false;
            window.Pause(10);
        }
    };

    // Dialogs shown before the dialog step that expects them; a dialog no
    // step is left to expect fails the step in which it showed.
    std::deque<ShownDialog> early;
    // Counts the dialog steps from first to the end, which is the number of dialogs that may still
    // be waiting in early.
    const auto dialogStepsFrom = [&](std::size_t first) {
        return static_cast<std::size_t>(std::count_if(
            scenario.steps.begin() + static_cast<std::ptrdiff_t>(first), scenario.steps.end(),
            [](const ScenarioStep& s) { return s.kind == Kind::Dialog; }));
    };
    // Empties the window's queue into early and returns the first dialog that has no step left to
    // claim it. With one dialog step still to come, the first dialog is stored (0 < 1) and a
    // second is returned (1 >= 1). Callers pass the index after the current step, because a dialog
    // step has already taken its own.
    const auto unexpectedDialog = [&](std::size_t next) -> std::optional<ShownDialog> {
        while (const std::optional<ShownDialog> dialog = window.TakeDialog()) {
            if (early.size() >= dialogStepsFrom(next)) return dialog;
            early.push_back(*dialog);
        }
        return std::nullopt;
    };

    for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
        const ScenarioStep& step = scenario.steps[index];
        const std::string text = WithNames(step.text, names);
        const std::string where = scenario.name + ":" + std::to_string(step.lineNumber) + " ";
        bool passed = true;
        std::string what;
        switch (step.kind) {
            case Kind::Status:
                passed = waitFor([&] { return window.Status() == text; });
                what = "status " + Quoted(window.Status());
                break;
            case Kind::Rows:
                passed = waitFor([&] { return window.Rows() == step.count; });
                what = "rows " + std::to_string(window.Rows());
                break;
            case Kind::Button:
                passed = waitFor([&] { return window.ButtonEnabled() == step.enabled; });
                what = std::string("button ") + (window.ButtonEnabled() ? "enabled" : "disabled");
                break;
            case Kind::Hint:
                passed = waitFor([&] {
                    const std::string hint = window.Hint();
                    // A text need only occur somewhere in the hint. An empty text asks for no hint
                    // at all and needs its own test, as find would match it anywhere.
                    return text.empty() ? hint.empty() : hint.find(text) != std::string::npos;
                });
                what = "hint " + Quoted(window.Hint());
                break;
            case Kind::Line:
                passed = waitFor([&] { return window.LineUnderBar() == text; });
                what = "line under the bar " + Quoted(window.LineUnderBar());
                break;
            case Kind::Warning:
                passed = waitFor([&] { return window.Warning() == text; });
                what = "warning " + Quoted(window.Warning());
                break;
            case Kind::Notice:
                passed = waitFor([&] {
                    const std::string notice = window.Notice();
                    return text.empty() ? notice.empty() : notice.find(text) != std::string::npos;
                });
                what = "notice " + Quoted(window.Notice());
                break;
            case Kind::Share:
                passed =
                    waitFor([&] { return window.ShareLine().find(text) != std::string::npos; });
                what = "share line " + Quoted(window.ShareLine());
                break;
            case Kind::Versions:
                passed = waitFor([&] { return window.Versions() == text; });
                what = "versions " + Quoted(window.Versions());
                break;
            case Kind::Picture:
                // The two flags have opposite senses: for "lit", enabled is true, so the step
                // passes once PictureDimmed() is false.
                passed = waitFor([&] { return window.PictureDimmed() != step.enabled; });
                what = std::string("picture ") + (window.PictureDimmed() ? "dimmed" : "lit");
                break;
            case Kind::UpdateAll:
                window.UpdateAll();
                what = "pressed \"Update all\"";
                break;
            case Kind::Snapshot:
                passed = window.Snapshot(text);
                what = "picture " + Quoted(text);
                break;
            case Kind::RowsFit: {
                std::string misfit;
                // Each try stores its answer in misfit, so after a timeout the message shows the
                // last complaint; an empty answer means that the rows fit.
                passed = waitFor([&] { return (misfit = window.RowsMisfit()).empty(); });
                what = "rows " + (passed ? std::string("fit") : misfit);
                break;
            }
            case Kind::Click:
                // Cleared before the click, so that whatever the click brings up is recorded
                // afresh. A text still on screen from before is sampled again and can then match a
                // "seen" step.
                lines.clear();
                seenUpTo = 0;
                window.Click();
                what = "clicked \"Update Firmware\"";
                break;
            case Kind::Close:
                window.RequestClose();
                what = "asked to close";
                break;
            case Kind::Replug:
                passed = window.ReplugDevice();
                what = "device unplugged and plugged back in";
                break;
            case Kind::Seen:
                passed = waitFor([&] {
                    // Looks through the history rather than at the current text, so a message
                    // already replaced still counts. With A, B, A recorded, "seen A", "seen B" and
                    // "seen A" match entries 0, 1 and 2; a fourth "seen A" waits for a new entry.
                    // The time of the match is kept for a later "dialog-within".
                    for (std::size_t i = seenUpTo; i < lines.size(); ++i) {
                        if (lines[i].first != text) continue;
                        seenUpTo = i + 1;
                        lastSeenMs = lines[i].second;
                        return true;
                    }
                    return false;
                });
                what = "line under the bar showed " + Quoted(text);
                if (!passed) {
                    what += "; it showed, in order:";
                    for (const auto& line : lines) what += " " + Quoted(line.first);
                }
                break;
            case Kind::Dialog: {
                std::optional<ShownDialog> dialog;
                // A dialog that came during an earlier step is used first, oldest first, which
                // keeps dialogs and their steps in the same order.
                if (!early.empty()) {
                    dialog = early.front();
                    early.pop_front();
                } else {
                    passed = waitFor([&] { return (dialog = window.TakeDialog()).has_value(); });
                }
                if (!passed) {
                    what = "no dialog";
                    break;
                }
                const std::string caption = WithNames(step.caption, names);
                passed =
                    dialog->icon == step.icon && dialog->caption == caption && dialog->text == text;
                what = "dialog (" + dialog->icon + ") " + Quoted(dialog->caption) + ": " +
                       Quoted(dialog->text);
                // Measured from the moment the last matched "seen" text was first read, not from
                // the start of this step. A line read at 1000 and a dialog shown at 1400 give 400
                // ms, which passes a limit of 500. A scenario therefore needs a "seen" step before
                // a "dialog-within".
                if (step.withinMs > 0) {
                    const long long after = dialog->shownMs - lastSeenMs;
                    passed = passed && after <= step.withinMs;
                    what += ", " + std::to_string(after) + " ms after the line showed it";
                }
                break;
            }
        }
        // A failed "seen" step has already named its text and listed the whole history, so the
        // expectation would only repeat it.
        if (!passed && step.kind != Kind::Seen)
            what += " (expected " + Expected(step, text, names) + ")";
        // A dialog nobody expected fails the step, and often says why
        // another step failed.
        if (const std::optional<ShownDialog> dialog = unexpectedDialog(index + 1)) {
            // Fails even a step whose own check passed, and adds the dialog's text to the report
            // made just below.
            passed = false;
            what += "; meanwhile a dialog no step expects said: " + Quoted(dialog->text);
        }
        report(passed, where + what);
        if (!passed) return 1;
    }
    // A dialog that comes after the last step, and dialogs the dialog steps
    // left over, should not have shown either.
    window.Pause(settleMs);
    // Starting from the end of the steps, no dialog step is left, so the first dialog found here
    // is already one too many.
    std::optional<ShownDialog> extra = unexpectedDialog(scenario.steps.size());
    if (!extra && !early.empty()) extra = early.front();
    if (extra) {
        report(false, scenario.name + ": after the last step, a dialog no step expects said: " +
                          Quoted(extra->text));
        return 1;
    }
    return 0;
}
