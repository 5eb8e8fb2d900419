/*
 * Holds the tool's options as one constant table and answers lookups on it. A word is resolved to
 * its row by name, and the row's form bits then tell which commands take it. The store functions
 * capture nothing, so they fit plain function pointers, and each writes one field of the
 * arguments. Rows are handed out by pointer or reference into the table, which lives as long as
 * the program.
 */
#include "cli/OptionTable.h"

#include <algorithm>
#include <cstdlib>

#include "core/CommandLine.h"

namespace {

// One bit per command form, joined with | in the rows below. A form left out of a row's set is one
// that does not take the option.
constexpr FormSet kStatus = FormBit(CommandForm::Status);
constexpr FormSet kUpdate = FormBit(CommandForm::Update);
constexpr FormSet kVerify = FormBit(CommandForm::Verify);
constexpr FormSet kWatch = FormBit(CommandForm::Watch);
// Watching with updates is a form of its own, apart from kWatch: --record is listed under this one
// only, while --update is listed under both.
constexpr FormSet kWatchUpdate = FormBit(CommandForm::WatchUpdate);
constexpr FormSet kList = FormBit(CommandForm::List);

// The accepts check for --image-version: a value that ParseImageVersion cannot read is not one the
// option takes.
bool IsImageVersion(const std::string& value) {
    return ParseImageVersion(value).has_value();
}

// Options that every command takes come first: the synopses put them before
// the command in this order.
constexpr OptionRow kOptions[] = {
    {.name = "--quiet",
     .shortName = "-q",
     .forms = kEveryForm,
     .help = "print only the result and errors",
     .store = [](CliArguments& a, const std::string&) { a.verbosity = Verbosity::Quiet; }},
    {.name = "--verbose",
     .shortName = "-v",
     .forms = kEveryForm,
     .excludes = "--quiet",
     .help = "also every exchange with the device, with its timing, on standard error (for a "
             "support request)",
     .store = [](CliArguments& a, const std::string&) { a.verbosity = Verbosity::Verbose; }},
    {.name = "--json",
     .forms = kEveryForm,
     .help = "one JSON object per line on standard output instead of text",
     .store = [](CliArguments& a, const std::string&) { a.json = true; }},
    {.name = "--log",
     .value = "FILE",
     .forms = kEveryForm,
     .help = "also append the JSON events and every exchange with the device to FILE, each "
             "line with its UTC time; a new FILE is readable by its owner only; one that "
             "cannot be written ends the run (73) before any device is touched",
     .store = [](CliArguments& a, const std::string& v) { a.logPath = v; }},
    {.name = "--device",
     .value = "PATH",
     .forms = kStatus | kUpdate | kVerify,
     .help = "the device on this USB port (as list shows it, for example 1-1.4); needed when "
             "several are attached",
     .store = [](CliArguments& a, const std::string& v) { a.device = v; }},
    {.name = "--all",
     .forms = kUpdate | kVerify,
     .excludes = "--device",
     .help = "every attached device at the same time (update: each that needs it, and each "
             "waiting in its bootloader)",
     .store = [](CliArguments& a, const std::string&) { a.all = true; }},
    {.name = "--update",
     .forms = kWatch | kWatchUpdate,
     .help = "update each device as it arrives, concurrently, once per plug",
     .store = [](CliArguments& a, const std::string&) { a.watchUpdate = true; }},
    {.name = "--downgrade",
     .forms = kStatus | kUpdate | kWatchUpdate,
     .help = "offer the update whatever the device's version (also /DOWNGRADE)",
     .store = [](CliArguments& a, const std::string&) { a.downgrade = true; }},
    {.name = "--image",
     .value = "FILE",
     .forms = kUpdate | kVerify | kWatchUpdate,
     .help = "write this image file instead of the carried image (verify: compare with it): "
             "raw binary (.bin) for address 0x2000, Intel HEX (.hex) or ELF (.elf), or a signed "
             "firmware package (.cab) whose signature and requirements are checked; checked "
             "before anything is sent to the device",
     .store = [](CliArguments& a, const std::string& v) { a.imagePath = v; }},
    {.name = "--allow-unsigned",
     .forms = kUpdate | kVerify | kWatchUpdate,
     .needs = "--image",
     .help = "use a firmware package (.cab) that is unsigned or signed by a certificate nobody "
             "trusts here, saying so on every run; a package altered after signing is still "
             "refused",
     .store = [](CliArguments& a, const std::string&) { a.allowUnsigned = true; }},
    {.name = "--ignore-requirements",
     .forms = kUpdate | kWatchUpdate,
     .needs = "--image",
     .help = "write a firmware package (.cab) whatever model, hardware or running version it "
             "names (a warning says what did not fit); for those who know better",
     .store = [](CliArguments& a, const std::string&) { a.ignoreRequirements = true; }},
    {.name = "--image-version",
     .value = "X.Y",
     .forms = kUpdate | kWatchUpdate,
     .needs = "--image",
     .help = "the image file's version; without it the version comes from a \"MERVIX-FW X.Y\" "
             "marker in the image, and an image without one is written only with --downgrade",
     .store = [](CliArguments& a, const std::string& v) { a.imageVersion = v; },
     .accepts = IsImageVersion},
    {.name = "--record",
     .value = "FILE",
     .forms = kWatchUpdate,
     .help = "append one line per device update to FILE, flushed as it ends (JSON lines; CSV "
             "when FILE ends in .csv)",
     .store = [](CliArguments& a, const std::string& v) { a.recordPath = v; }},
    {.name = "--prometheus",
     .value = "FILE",
     .forms = kList | kUpdate | kWatchUpdate,
     .help = "leave the devices in FILE as node_exporter textfile metrics (an info series per "
             "device, whether it runs older firmware, after an update its end and time), "
             "written beside it and renamed over it; one that cannot be written ends the run "
             "(73) before any device is touched",
     .store = [](CliArguments& a, const std::string& v) { a.prometheusPath = v; }},
    {.name = "--registry-inventory",
     .forms = kList | kUpdate | kWatchUpdate,
     .help = "Windows: leave the devices under HKLM\\SOFTWARE\\MERVIX\\Updater\\Devices, one "
             "key per USB location path, replaced on each run, for Configuration Manager's "
             "hardware inventory; a key that cannot be written ends the run (73) before any "
             "device is touched",
     .store = [](CliArguments& a, const std::string&) { a.registryInventory = true; }},
    {.name = "--help",
     .shortName = "-h",
     .forms = kEveryForm,
     .alone = true,
     .help = "this help; after a command, the help on that command (also \"help COMMAND\")"},
    {.name = "--version",
     .alone = true,
     .help = "this program's version and the carried firmware's version"},
};

}  // namespace

// The span views the table itself without copying it, so row order is the order callers see and
// moving a row changes their output.
std::span<const OptionRow> OptionTable() {
    return kOptions;
}

// Names are compared as whole words and with their case: "--device=1-1.4" or "--Quiet" finds no
// row. The value of an option is therefore a separate word, which this function never sees.
const OptionRow* OptionNamed(std::string_view word) {
    // HasDowngradeSwitch looks at a run of std::string, so the view is copied into one and passed
    // as a run of length one.
    const std::string typed(word);
    // From here the window's spelling is looked up like the option's own name, so both give the
    // same row.
    if (HasDowngradeSwitch({&typed, 1})) word = "--downgrade";
    for (const OptionRow& row : kOptions) {
        // The test for an empty short name matters for an empty word: without it, "" would equal
        // the short name of the first row that has none, and would be taken for --json.
        if (word == row.name || (!row.shortName.empty() && word == row.shortName)) return &row;
    }
    return nullptr;
}

// For names written in the code, not for words a user typed: a name the table lacks is a
// programming error and ends the process. Typed words go through OptionNamed, whose nullptr can be
// answered with a message.
const OptionRow& OptionRowOf(std::string_view name) {
    const OptionRow* row = OptionNamed(name);
    if (row == nullptr) std::abort();
    return *row;
}

// One shared bit is enough. For a command whose form is Watch and whose switchedForm is
// WatchUpdate, --record counts as taken although its row lacks the Watch bit. Whether the option
// fits the form actually typed is thus not settled here. A row with no forms, such as --version,
// is taken by no command.
bool TakenByCommand(const OptionRow& row, const CommandRow& command) {
    return (row.forms & (FormBit(command.form) | FormBit(command.switchedForm))) != 0;
}

// Here all bits of kEveryForm must be present, not just one. --quiet and --help pass, while
// --version, whose forms stay 0, does not.
bool TakenByEveryCommand(const OptionRow& row) {
    return (row.forms & kEveryForm) == kEveryForm;
}
