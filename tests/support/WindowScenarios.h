#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The scenario table both windows are run through (window-scenarios.txt):
// how each scenario sets up the device and the window, then the steps that
// say what the window must show. Plain C++, so that the Qt window's test and
// the Win32 window's test program read the same table.

struct ScenarioStep {
    enum class Kind {
        Status,     // text: the status bar's text
        Button,     // enabled
        Hint,       // text: in the status bar's tooltip; empty: no tooltip
        Line,       // text: the line under the progress bar
        Warning,    // text: the warning shown; empty: hidden
        Click,      // press "Update Firmware"
        Close,      // ask the window to close
        Seen,       // text: shown by the line under the bar since the last click
        Replug,     // unplug the device and plug it back in
        Dialog,     // icon, caption, text; withinMs
        Rows,       // count: the devices' rows shown; 0: none, the single device's panel
        Notice,     // text: in the notice in sight; empty: none shown
        Share,      // text: in the share line under the phase
        Versions,   // text: the versions' label
        Picture,    // enabled: the device's picture shown lit; else dimmed
        RowsFit,    // the rows fit the list: no horizontal scroll bar, every bar inside
        UpdateAll,  // press "Update all"
        Snapshot,   // text: the name of the window's picture taken here
    };
    Kind kind = Kind::Status;
    std::string text;
    bool enabled = false;
    int count = 0;
    std::string icon;  // "error" or "warning"
    std::string caption;
    // Dialog: shown within this many milliseconds of the moment the line
    // under the bar first showed the last Seen step's text; 0: no bound.
    int withinMs = 0;
    int lineNumber = 0;
};

struct WindowScenario {
    std::string name;
    bool device = true;
    std::vector<std::string> simulatorArguments;  // mervix-sim's, after its defaults
    std::vector<std::string> windowArguments;
    bool portRefused = false;  // the system refuses to open the device's port
    // The device's bootloader was left in the middle of a block.
    bool bootloaderInsideBlock = false;
    std::vector<ScenarioStep> steps;
};

struct ScenarioTable {
    std::vector<WindowScenario> scenarios;
    std::string error;  // "file:line: what", when the table cannot be read
};

ScenarioTable ReadScenarioTable(const std::string& path);

// What a message dialog showed, read the way its user sees it.
struct ShownDialog {
    std::string icon;  // "error" or "warning"
    std::string caption;
    std::string text;
    long long shownMs = 0;  // on the steady clock
};

// A window under test as the steps read and drive it. Texts are UTF-8.
class ScenarioWindow {
  public:
    virtual ~ScenarioWindow() = default;
    // The text of the status bar in sight.
    virtual std::string Status() = 0;
    // The rows shown while several devices are attached; 0 while the single
    // device's panel is shown.
    virtual int Rows() = 0;
    virtual bool ButtonEnabled() = 0;
    virtual std::string Hint() = 0;  // the tooltip's text; empty without one
    virtual std::string LineUnderBar() = 0;
    // The warning's text while it is shown; empty while it is hidden.
    virtual std::string Warning() = 0;
    // The notice's text while it is shown; empty while it is hidden.
    virtual std::string Notice() = 0;
    virtual std::string ShareLine() = 0;
    virtual std::string Versions() = 0;
    virtual bool PictureDimmed() = 0;
    // Empty while every row's columns fit the list at the window's size,
    // with no horizontal scroll bar and every progress bar fully inside the
    // list; else what does not fit.
    virtual std::string RowsMisfit() = 0;
    virtual void UpdateAll() = 0;
    // Keeps the window's look as it is now under name, where the run keeps
    // pictures; false when it could not be kept.
    virtual bool Snapshot(const std::string& name) = 0;
    virtual void Click() = 0;
    virtual void RequestClose() = 0;
    // The user unplugs the device and plugs it back in; false when that
    // could not be done.
    virtual bool ReplugDevice() = 0;
    // The next message dialog shown since the last one taken, closed with
    // OK; nullopt while there is none.
    virtual std::optional<ShownDialog> TakeDialog() = 0;
    // Lets the window run for about this long.
    virtual void Pause(int ms) = 0;
};

// What stands for {port}, {bootloader-port} and {carried} in the table's texts.
struct ScenarioNames {
    std::string port;
    std::string bootloaderPort;
    std::string carried;
};

// text with the names replaced.
std::string WithNames(std::string text, const ScenarioNames& names);

// Takes the steps in order, each waiting up to stepTimeoutMs for the window
// to show what it says; tells each result to report. A message dialog that
// no dialog step expects, shown during the steps or within settleMs after
// the last, fails. Returns the number of failed steps; a failed step ends
// the run.
int RunScenarioSteps(const WindowScenario& scenario, ScenarioWindow& window,
                     const ScenarioNames& names,
                     const std::function<void(bool passed, const std::string& what)>& report,
                     int stepTimeoutMs = 60000, int settleMs = 500);

long long SteadyNowMs();
