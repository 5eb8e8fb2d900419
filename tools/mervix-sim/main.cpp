// mervix-sim: a simulated MERVIX (application console and bootloader) on pseudo-terminals,
// visible through a generated sysfs tree, for the demo and the end-to-end tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Simulator.h"

namespace {

void PrintUsage() {
    std::fputs(
        "usage: mervix-sim --root <dir> [options]\n"
        "  --root <dir>            directory for sys/ and dev/ (use as MERVIX_SYSROOT)\n"
        "  --version <maj.min>     firmware version in flash at start (3.30)\n"
        "  --fallback-version <v>  version reported when the flash has no version marker\n"
        "  --hw <n>                hardware type in the version reply (1)\n"
        "  --bootloader            start in the bootloader\n"
        "  --prompt                send one '>' before each echoed console command\n"
        "  --devices <n>           number of devices (1)\n"
        "  --timing-scale <x>      factor for the flash timings, 0 = instant (1)\n"
        "  --reenum-ms <ms>        delay before a restarted device reappears (1000)\n"
        "  --fault <flag>          fault flag for device 0 (repeatable)\n"
        "  --record <file>         JSON-lines record (<root>/record.jsonl)\n"
        "  --dump-dir <dir>        where flash<n>.bin goes on exit (<root>)\n"
        "Control commands on stdin, one answer line each on stdout:\n"
        "  ping | status <d> | plug <d> | unplug <d> | replug <d> | add | remove <d>\n"
        "  add-foreign acm|usb | remove-foreign <tty> | fault <d> <flag> | clear-faults <d>\n"
        "  dump <d> <file> | quit\n",
        stderr);
}

bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    SimulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (flag == "--bootloader") {
            options.startInBootloader = true;
        } else if (flag == "--prompt") {
            options.device.prompt = true;
        } else if (!hasValue) {
            PrintUsage();
            return 2;
        } else {
            const char* value = argv[++i];
            bool ok = true;
            if (flag == "--root")
                options.root = value;
            else if (flag == "--version")
                options.device.version = value;
            else if (flag == "--fallback-version")
                options.device.fallbackVersion = value;
            else if (flag == "--record")
                options.recordPath = value;
            else if (flag == "--dump-dir")
                options.dumpDir = value;
            else if (flag == "--fault") {
                std::string error;
                ok = ApplyFault(options.device.faults, value, error);
                if (!ok) std::fprintf(stderr, "mervix-sim: %s\n", error.c_str());
            } else if (flag == "--hw" && (ok = ParseNumber(value, number)))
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
                PrintUsage();
                return 2;
            }
        }
    }
    if (options.root.empty()) {
        PrintUsage();
        return 2;
    }
    Simulator simulator(options);
    return simulator.Run();
}
