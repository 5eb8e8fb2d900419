#!/usr/bin/env python3
"""End to end under Wine: what the Windows management tools run, against three
simulated devices (two with older firmware) that the bridge maps into Wine.

- list --json gives each device's USB serial number, as its instance ID
  carries it, and whether the update is offered.
- The Intune detection script (docs/examples/intune/mervix-detect.ps1):
  PowerShell does not run under Wine, so its command is taken from the
  script and run here, and its own -match pattern picks the lines that make
  it exit 1: the two older devices, and none after the remediation.
- The Intune remediation script (mervix-remediate.ps1): its command, run the
  same way, ends with the one line the script prints last (the run's end,
  with its counts, within 2,048 characters), and the script's own list of
  "done" exit codes maps the run's exit code to 0.
- --registry-inventory: the devices under the updater's registry key as
  "reg query" shows them, the last update's end kept, the key replaced when a
  device has gone; the values are those the hardware inventory class of
  docs/examples/configmgr/mervix-device.mof reads.

Usage: management_tools.py --simulator SIM --agent AGENT.exe --carried X.Y
                           --scripts docs/examples/intune
                           --mof docs/examples/configmgr/mervix-device.mof -- wine mervix-update.exe
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge, location_of

DEVICES = ["1-1.1", "1-1.2", "1-1.3"]
SERIALS = {"1-1.1": "MX100000", "1-1.2": "MX100001", "1-1.3": "MX100002"}
DEVICES_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\MERVIX\Updater\Devices"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def script_command(script):
    """The tool's arguments in the script's "& $Tool ..." call, and the
    pattern of the -match that follows it."""
    with open(script, encoding="utf-8") as text:
        source = text.read()
    call = re.search(r"& \$Tool ([a-z\- ]+?)\s*[|)]", source)
    match = re.search(r"-match '([^']+)'", source)
    check(call and match, "%s: no tool call with a -match" % script)
    return call.group(1).split(), match.group(1)


def done_codes(script):
    with open(script, encoding="utf-8") as text:
        found = re.search(r"if \(@\(([\d, ]+)\) -contains \$code\) \{ exit 0 \}", text.read())
    check(found, "%s: no list of done exit codes" % script)
    return [int(code) for code in found.group(1).split(",")]


def run(tool, *arguments):
    result = subprocess.run(tool + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, encoding="utf-8", timeout=240)
    return result.returncode, result.stdout.splitlines()


def registry_devices(wine):
    """Each subkey of the devices key with its values, as reg query shows them."""
    result = subprocess.run([wine, "reg", "query", DEVICES_KEY, "/s"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace", timeout=60)
    devices = {}
    current = None
    for line in result.stdout.splitlines():
        if line.startswith(DEVICES_KEY + "\\"):
            current = devices.setdefault(line[len(DEVICES_KEY) + 1:].strip(), {})
        elif current is not None and line.startswith("    "):
            fields = re.split(r"\s{4}", line.strip(), maxsplit=2)
            if len(fields) == 3:
                current[fields[0]] = fields[2]
            elif len(fields) == 2:
                current[fields[0]] = ""
    return devices


def check_tools(tool, wine, scripts, carried, sim, mof):
    with open(mof, encoding="utf-8") as classes:
        mof_values = re.findall(r'PropertyContext\("(\w+)"\)', classes.read())
    paths = {usb: location_of(usb)[1] for usb in DEVICES}

    # list --json: serial numbers under Windows, and the update offered to the two older ones.
    code, lines = run(tool, "list", "--json")
    check(code == 0, "list: exit code %d" % code)
    listed = {event["usb_port"]: event for event in map(json.loads, lines) if event.get("event") == "device"}
    check({port: (event.get("serial_number"), event.get("update_offered")) for port, event in listed.items()} ==
          {paths["1-1.1"]: ("MX100000", True), paths["1-1.2"]: ("MX100001", False),
           paths["1-1.3"]: ("MX100002", True)}, "listed: %s" % listed)
    print("list --json: three devices with their serial numbers")

    # The detection script: its command, its pattern, exit 1 on a match.
    detect, pattern = script_command(os.path.join(scripts, "mervix-detect.ps1"))
    check(detect == ["list", "--json"], "the detection script runs %s" % detect)
    code, lines = run(tool, *detect)
    older = [line for line in lines if re.search(pattern, line)]
    check(code == 0 and len(older) == 2, "detection: exit code %d, matched %s" % (code, older))
    print("detection: %d older devices, the script exits 1" % len(older))

    # The registry inventory before the update.
    code, _ = run(tool, "list", "--registry-inventory")
    check(code == 0, "list --registry-inventory: exit code %d" % code)
    keys = registry_devices(wine)
    check(sorted(keys) == sorted(paths.values()), "registry keys %s" % sorted(keys))
    for usb, path in paths.items():
        values = keys[path]
        version = carried if usb == "1-1.2" else "3.30"
        check((values.get("SerialNumber"), values.get("Model"), values.get("Version"), values.get("UsbPort")) ==
              (SERIALS[usb], "MERVIX-3G", version, path), "%s: %s" % (usb, values))
        check("LastEnd" not in values, "%s has a last update before any: %s" % (usb, values))
    print("registry inventory: three devices with serial, model and version")

    # The remediation script: its command, the one line it prints last, its exit code.
    remediate, end_pattern = script_command(os.path.join(scripts, "mervix-remediate.ps1"))
    check(remediate == ["update", "--all", "--json"], "the remediation script runs %s" % remediate)
    code, lines = run(tool, *remediate)
    ends = [line for line in lines if re.search(end_pattern, line)]
    check(len(ends) == 1 and ends[0] == lines[-1], "remediation: the lines it would print last: %s" % ends)
    end = json.loads(ends[0])
    check((end["end"], end["updated"], end["repaired"], end["up_to_date"], end["failed"]) ==
          ("all-updated", 2, 0, 1, 0), "remediation end: %s" % end)
    check(len(ends[0].encode("utf-8")) <= 2048, "the summary line has %d bytes" % len(ends[0]))
    check(code in done_codes(os.path.join(scripts, "mervix-remediate.ps1")),
          "exit code %d is not one the script maps to 0" % code)
    print("remediation: %s, exit code %d, the script exits 0" % (ends[0], code))

    code, lines = run(tool, *detect)
    check(not [line for line in lines if re.search(pattern, line)], "detection after the remediation: %s" % lines)
    print("detection after the remediation: none older, the script exits 0")

    # The last update's end, then the key replaced without the device that left.
    code, _ = run(tool, "update", "--all", "--registry-inventory")
    check(code == 0, "update --all --registry-inventory: exit code %d" % code)
    keys = registry_devices(wine)
    for path in paths.values():
        check((keys[path].get("LastEnd"), keys[path].get("LastExitCode"), keys[path].get("Version")) ==
              ("up-to-date", "0x5", carried) and re.match(r"\d{4}-\d\d-\d\dT", keys[path].get("LastTime", "")),
              "after the update, %s: %s" % (path, keys[path]))
        # The hardware inventory class reads exactly the values the tool writes.
        check(sorted(keys[path]) == sorted(mof_values), "values %s, the MOF reads %s" % (sorted(keys[path]),
                                                                                         sorted(mof_values)))
    check(sim.control("unplug 0").startswith("ok"), "unplug refused")
    code, _ = run(tool, "list", "--registry-inventory")
    keys = registry_devices(wine)
    check(sorted(keys) == sorted([paths["1-1.2"], paths["1-1.3"]]), "after the unplug: %s" % sorted(keys))
    check(keys[paths["1-1.2"]].get("LastEnd") == "up-to-date", "the last update lost: %s" % keys[paths["1-1.2"]])
    print("registry inventory: the last update kept, the key replaced after an unplug")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("--scripts", required=True)
    parser.add_argument("--mof", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    tool = args.command[1:] if args.command[:1] == ["--"] else args.command
    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(args.simulator, root, "3.30",
                           ["--devices", str(len(DEVICES)), "--device-version", "1=" + args.carried]) as sim:
                with WineBridge(root, args.agent, announce=lambda line: print("bridge: " + line)) as bridge:
                    for usb in DEVICES:
                        if not bridge.wait_port(usb, "app", timeout=30):
                            print("device %s was not mapped into Wine" % usb)
                            return 1
                    check_tools(tool, tool[0], args.scripts, args.carried, sim, args.mof)
        except (Failure, SimulatorDidNotStart, subprocess.TimeoutExpired, KeyError, ValueError) as failure:
            print("FAILED: %r" % failure)
            return 1
        finally:
            subprocess.run([tool[0], "reg", "delete", r"HKLM\SOFTWARE\MERVIX", "/f"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
    return 0


if __name__ == "__main__":
    sys.exit(main())
