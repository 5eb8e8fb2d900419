// mervix-sim: a simulated MERVIX (application console and bootloader) on pseudo-terminals,
// visible through a generated sysfs tree, for the demo and the end-to-end tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Simulator.h"

namespace {

// Goes to stdout with exit status 0 for --help, and to stderr with status 2 when the command line
// is refused. The option chain in main does not read it, so a changed option has to be changed in
// both places.
constexpr char Usage[] =
    "usage: mervix-sim --root <dir> [options]\n"
    "  --root <dir>              directory for sys/ and dev/ (use as MERVIX_SYSROOT)\n"
    "  --version <maj.min>       firmware version in flash at start (3.30)\n"
    "  --fallback-version <v>    version reported when the flash has no version marker\n"
    "  --hw <n>                  hardware type in the version reply (1)\n"
    "  --bootloader              start every device in its bootloader\n"
    "  --prompt                  send one '>' before each echoed console command\n"
    "  --devices <n>             number of devices (1), on USB ports 1-1.1, 1-1.2, ...\n"
    "  --device-version <d>=<v>  firmware version of device d (repeatable)\n"
    "  --device-start <d>=<how>  device d starts as app, bootloader (application in flash)\n"
    "                            or erased (bootloader, flash erased) (repeatable)\n"
    "  --timing-scale <x>        factor for the flash timings, 0 = instant (1)\n"
    "  --reenum-ms <ms>          delay before a restarted device reappears (1000)\n"
    "  --fault <flag>            fault flag for device 0 (repeatable)\n"
    "  --record <file>           JSON-lines record (<root>/record.jsonl)\n"
    "  --events <file>           JSON-lines plug and unplug events (<root>/events.jsonl)\n"
    "  --dump-dir <dir>          where flash<n>.bin goes on exit (<root>)\n"
    "  --stay                    keep running when stdin closes; SIGINT or SIGTERM ends it\n"
    "  -h, --help                this text\n"
    "The simulator quits on 'quit', when stdin closes (unless --stay) and on SIGINT, SIGTERM\n"
    "or SIGHUP; it then writes the flash dumps and removes sys/ and dev/ from the root.\n"
    "Point the updater at it with MERVIX_SYSROOT=<dir>. To keep one running by hand and\n"
    "plug and unplug its devices, see the recipe in docs/developing.md.\n"
    "Control commands on stdin, one answer line each on stdout:\n"
    "  ping | status <d> (ok <mode> <version> <port|-> <usb path>) | plug <d> | unplug <d>\n"
    "  replug <d> | double-reset <d> (the reset button pressed twice: bootloader)\n"
    "  add [app|bootloader|erased] | remove <d> | add-foreign acm|usb | remove-foreign <tty>\n"
    "  tty-name <d> [<name>] (the device re-enumerates under that name; none: ttyACM<n>)\n"
    "  sysfs ok|notdir|loop (the tty class directory a file, or a link to itself)\n"
    "  fault <d> <flag> | clear-faults <d> | dump <d> <file> | quit\n"
    "Names in answers and in tty-name use \\xHH for blanks, control and non-ASCII bytes.\n";

// strtod has to use up the whole text: end == text means that no number was found, and a character
// left at end means trailing junk, as in "5ms". Negative numbers and NaN fail the last test.
// Fractions pass, and main cuts them off for its int options, so --devices 2.7 gives 2. value is
// overwritten even when the result is false.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

// "<device>=<value>" with a device number of at most a few digits.
bool SplitDeviceValue(const std::string& text, int& device, std::string& value) {
    // The first '=' splits the text, so the value may hold further ones. "2=3.30" gives device 2
    // and "3.30"; "=3.30" and "2=" are refused.
    const auto equals = text.find('=');
    double number = 0;
    // The position is checked before substr cuts out the number, which limits it to four
    // characters. The comparison with its own int cast then refuses fractions: "1.5=app" fails,
    // since 1.5 is not 1.
    if (equals == std::string::npos || equals == 0 || equals > 4 ||
        !ParseNumber(text.substr(0, equals).c_str(), number) || number != static_cast<int>(number))
        return false;
    device = static_cast<int>(number);
    value = text.substr(equals + 1);
    return !value.empty();
}

}  // namespace

// Options are read from left to right, and the first one refused ends the program with status 2
// before a Simulator exists.
int main(int argc, char** argv) {
    SimulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // The options without a value are compared before this is tested, so they may stand last.
        // An unknown option at the end gets the same usage error as one whose value is missing.
        const bool hasValue = i + 1 < argc;
        double number = 0;
        // Takes effect as soon as it is reached, so it needs no --root, but a refused option
        // before it wins.
        if (flag == "-h" || flag == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (flag == "--bootloader") {
            options.startInBootloader = true;
        } else if (flag == "--prompt") {
            options.device.prompt = true;
        } else if (flag == "--stay") {
            options.stay = true;
        } else if (!hasValue) {
            std::fputs(Usage, stderr);
            return 2;
        } else {
            // Steps past the value, so that the loop does not take it for an option. It is
            // accepted as a value even when it starts with "--".
            const char* value = argv[++i];
            bool ok = true;
            int device = 0;
            std::string deviceValue;
            // Some parsing calls sit inside the conditions: when one fails, no later name matches
            // the same flag, and the chain ends in the last else, as it does for an unknown
            // option. Plain string options are stored here unchecked.
            if (flag == "--root")
                options.root = value;
            else if (flag == "--version")
                options.device.version = value;
            else if (flag == "--fallback-version")
                options.device.fallbackVersion = value;
            else if (flag == "--record")
                options.recordPath = value;
            else if (flag == "--events")
                options.eventsPath = value;
            else if (flag == "--dump-dir")
                options.dumpDir = value;
            else if (flag == "--fault") {
                std::string error;
                ok = ApplyFault(options.device.faults, value, error);
                if (!ok) std::fprintf(stderr, "mervix-sim: %s\n", error.c_str());
            } else if (flag == "--device-version" &&
                       (ok = SplitDeviceValue(value, device, deviceValue)))
                options.deviceVersions[device] = deviceValue;
            else if (flag == "--device-start" &&
                     (ok = SplitDeviceValue(value, device, deviceValue)))
                ok = ParseDeviceStart(deviceValue, options.deviceStarts[device]);
            else if (flag == "--hw" && (ok = ParseNumber(value, number)))
                options.device.hardwareType = static_cast<int>(number);
            else if (flag == "--devices" && (ok = ParseNumber(value, number)))
                options.devices = static_cast<int>(number);
            else if (flag == "--timing-scale" && (ok = ParseNumber(value, number)))
                options.timingScale = number;
            else if (flag == "--reenum-ms" && (ok = ParseNumber(value, number)))
                options.reenumerationDelayMs = static_cast<int>(number);
            else
                ok = false;
            if (!ok) {
                std::fputs(Usage, stderr);
                return 2;
            }
        }
    }
    // Checked after the loop because --root may stand anywhere among the options; an empty value
    // is refused too.
    if (options.root.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    Simulator simulator(options);
    return simulator.Run();
}
