#!/usr/bin/env python3
"""End to end under Wine: a bench of two simulated devices served by
"watch --update --record", stopped with Ctrl-C, then "verify --all".

The bridge maps both devices into Wine by their location paths as they come
and go. The watch must write each device once and record it once (one JSON
line each, keyed by its location path), end with the summary and exit code 0
on Ctrl-C; verify must then find the image in both flashes without writing.

Usage: sim_watch.py --simulator SIM --agent AGENT.exe --carried X.Y -- COMMAND ...
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge, location_of

DEVICES = ["1-1.1", "1-1.2"]


def record_lines(path):
    try:
        with open(path, encoding="utf-8") as record:
            return [json.loads(line) for line in record if line.strip()]
    except FileNotFoundError:
        return []


def watch_until_recorded(command, record, count, timeout=180, read=record_lines):
    """Runs the watch until the record holds count lines (as read reads
    them), then sends Ctrl-C (SIGINT, which Wine hands to the program as a
    console control event)."""
    watch = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             encoding="utf-8")
    deadline = time.monotonic() + timeout
    while len(read(record)) < count and time.monotonic() < deadline and watch.poll() is None:
        time.sleep(0.2)
    watch.send_signal(signal.SIGINT)
    try:
        out, _ = watch.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        watch.kill()
        out, _ = watch.communicate()
    return watch.returncode, out


def check_watch(returncode, out, entries, carried):
    failures = []
    if returncode != 0:
        failures.append("watch ended with exit code %d" % returncode)
    if "Updated 2, repaired 0, up to date 0, failed 0." not in out:
        failures.append("no summary of two updates")
    ports = sorted(entry.get("usb_port", "") for entry in entries)
    expected = sorted(location_of(usb)[1] for usb in DEVICES)
    if ports != expected:
        failures.append("recorded %s, expected one line each for %s" % (ports, expected))
    for entry in entries:
        if entry.get("end") != "updated" or entry.get("exit_code") != 0:
            failures.append("recorded end %s" % entry)
        if entry.get("version_before") != "3.30" or entry.get("version_after") != carried:
            failures.append("recorded versions %s" % entry)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    tool = args.command[1:] if args.command[:1] == ["--"] else args.command

    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(args.simulator, root, "3.30", ["--devices", str(len(DEVICES))]) as sim:
                with WineBridge(root, args.agent, announce=lambda line: print("bridge: " + line)) as bridge:
                    for usb in DEVICES:
                        if not bridge.wait_port(usb, "app", timeout=30):
                            print("device %s was not mapped into Wine" % usb)
                            return 1
                    record = os.path.join(root, "units.jsonl")
                    returncode, out = watch_until_recorded(
                        tool + ["watch", "--update", "--record", "Z:" + record.replace("/", "\\")],
                        record, len(DEVICES))
                    print(out, end="")
                    failures = check_watch(returncode, out, record_lines(record), args.carried)
                    verify = subprocess.run(tool + ["verify", "--all"], stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, timeout=180)
                    print(verify.stdout, end="")
                    if verify.returncode != 0:
                        failures.append("verify --all ended with exit code %d" % verify.returncode)
                    for device in range(len(DEVICES)):
                        status = sim.control("status %d" % device)
                        print("simulated device %d: %s" % (device, status))
                        if not status.startswith("ok app %s " % args.carried):
                            failures.append("device %d does not run %s" % (device, args.carried))
                for failure in failures:
                    print("FAILED: " + failure)
                return 1 if failures else 0
        except SimulatorDidNotStart as error:
            print(error)
            return 1


if __name__ == "__main__":
    sys.exit(main())
