#!/usr/bin/env python3
"""docs/examples/mervix-rollout.sh against the simulated devices: for each case
a fresh simulator, one run of the example with the tool built here, then its
report and exit code checked, and the devices' versions afterwards.

Usage: rollout_example_test.py --example mervix-rollout.sh --tool mervix-update
                               --simulator mervix-sim --carried X.Y
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from simulator import Simulator, SimulatorDidNotStart  # noqa: E402

FAST = ["--timing-scale", "0", "--reenum-ms", "100"]

# name, simulator arguments, control commands before the run, the update's
# exit code, the rollout's outcome, each listed device's end, and the
# version each device runs afterwards (None: the carried one).
CASES = [
    ("two devices, one of them up to date", ["--devices", "2", "--device-version", "1=@carried"], [],
     0, "done", {"1-1.1": "updated", "1-1.2": "up-to-date"}, {0: None, 1: None}),
    ("a block not acknowledged on one of two", ["--devices", "2", "--fault", "ack-ycopy=wrong@3"], [],
     9, "needs-a-person", {"1-1.1": "block-not-acknowledged", "1-1.2": "updated"}, {1: None}),
    ("no device attached", [], ["unplug 0"], 2, "retry-later", {}, {}),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_report(path):
    with open(path, encoding="utf-8") as report:
        lines = report.read().splitlines()
    events = []
    for line in lines:
        try:
            events.append(json.loads(line))
        except ValueError:
            raise Failure("not a JSON line: %r" % line)
    return events


def run_case(args, case, work):
    name, sim_args, controls, code, outcome, ends, versions = case
    sim_args = [arg.replace("@carried", args.carried) for arg in sim_args]
    root = os.path.join(work, "sim")
    report = os.path.join(work, "reports", "machine.jsonl")
    os.makedirs(os.path.dirname(report), exist_ok=True)
    with Simulator(args.simulator, root, "3.30", FAST + sim_args) as sim:
        for line in controls:
            check(sim.control(line).startswith("ok"), "the simulator refused %r" % line)
        env = dict(os.environ, MERVIX_SYSROOT=root, MERVIX_UPDATE=args.tool)
        result = subprocess.run(["sh", args.example, report], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=120)
        print(result.stdout, end="")
        check(result.returncode == code, "exit code %d, not %d" % (result.returncode, code))
        check(os.listdir(os.path.dirname(report)) == ["machine.jsonl"],
              "the reports folder holds %s" % os.listdir(os.path.dirname(report)))
        events = read_report(report)
        check(events[0].get("event") == "machine" and events[0].get("host"), "no machine line first")
        last = events[-1]
        check(last.get("event") == "rollout" and last.get("exit_code") == code and last.get("outcome") == outcome,
              "last line %s, not the rollout's %d %s" % (last, code, outcome))
        check(not any(event.get("event") == "progress" for event in events), "progress lines in the report")
        listed = {event["usb_port"]: event for event in events if event.get("event") == "device"}
        check(sorted(listed) == sorted(ends), "listed %s, not %s" % (sorted(listed), sorted(ends)))
        summaries = {event["usb_port"]: event["end"] for event in events if event.get("event") == "summary"}
        check(summaries == ends, "summaries %s, not %s" % (summaries, ends))
        final = [event for event in events if event.get("event") == "end" and "usb_port" not in event]
        check(len(final) == 2 and final[-1].get("exit_code") == code,
              "the list's end and the update's end, the last with %d, not %s" % (code, final))
        for device, version in versions.items():
            status = sim.control("status %d" % device)
            expected = "ok app %s " % (version or args.carried)
            check(status.startswith(expected), "device %d: %s, not %s..." % (device, status, expected))
    print("%s: exit code %d, %s, report checked" % (name, code, outcome))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--example", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--carried", required=True)
    args = parser.parse_args()
    failed = 0
    for case in CASES:
        with tempfile.TemporaryDirectory() as work:
            try:
                run_case(args, case, work)
            except (Failure, SimulatorDidNotStart) as failure:
                print("FAILED %s: %s" % (case[0], failure))
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
