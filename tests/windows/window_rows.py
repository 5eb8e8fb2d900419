#!/usr/bin/env python3
"""The native window with several devices, end to end under Wine: four
simulated devices (the second refuses to erase), mirrored into Wine by
wine_bridge.py, and window_rows_test.exe driving the window through their
rows. When the test program asks on its standard output ("driver: add"), a
fifth device is plugged in ("driver: mend": the second device erases again;
"driver: unplug": all but the first unplugged), and "done" answered on its
standard input once Wine has seen it. The first "Update all" writes all but
the second device and the fifth, which arrives meanwhile; after the mend the
second "Update all" writes those two. After the window has closed, every
device must run the carried version.

Usage: window_rows.py --simulator SIM --agent AGENT.exe --carried X.Y
           --updater UPDATER.exe [--pictures DIR] -- wine window_rows_test.exe

Needs a display (DISPLAY, a virtual one will do); exits 77 without one.
"""
import argparse
import os
import sys
import tempfile

from simulator import Simulator, SimulatorDidNotStart
from window_scenarios import bmp_to_png, run_driven, windows_path
from wine_bridge import WineBridge

SKIPPED = 77
DEVICES = ["1-1.1", "1-1.2", "1-1.3", "1-1.4"]
ARRIVING = "1-1.5"
# Writes slow enough (several seconds) for the fifth device to arrive while
# they run, on a loaded machine too; each erase well inside the second its
# reply may take.
TIMING_SCALE = "5"
FAULTS = [(0, "slow-erase=400"), (1, "slow-erase=400"), (1, "ack-x=wrong"),
          (2, "slow-erase=400"), (3, "slow-erase=400")]


def check_versions(sim, carried):
    """The simulated devices' versions after the window has closed (the
    first still plugged in, the others unplugged)."""
    failures = []
    for device in range(len(DEVICES) + 1):
        status = sim.control("status %d" % device)
        print("simulated device %d: %s" % (device, status))
        words = status.split()
        reported = words[2] if len(words) > 2 and words[0] == "ok" else None
        if reported != carried:
            failures.append("device %d does not hold %s" % (device, carried))
    if not sim.control("status 0").startswith("ok app "):
        failures.append("the first device is not running its firmware")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("--updater", required=True)
    parser.add_argument("--pictures")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not os.environ.get("DISPLAY"):
        print("no display: the window's rows are not tried")
        return SKIPPED
    if args.pictures:
        os.makedirs(args.pictures, exist_ok=True)

    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(args.simulator, root, "3.30",
                           ["--devices", str(len(DEVICES)), "--timing-scale", TIMING_SCALE]) as sim:
                for device, fault in FAULTS:
                    if not sim.control("fault %d %s" % (device, fault)).startswith("ok"):
                        print("device %d's fault %s was not set" % (device, fault))
                        return 1
                with WineBridge(root, args.agent) as bridge:
                    ports = [bridge.wait_port(usb, "app", timeout=30) for usb in DEVICES]
                    if not all(ports):
                        print("the devices were not all mapped into Wine: %s" % ports)
                        return 1
                    test = command + [windows_path(args.updater), args.carried, ports[0], ports[1]]
                    if args.pictures:
                        test.append(windows_path(args.pictures))
                    def add():
                        plugged = sim.control("add").startswith("ok") and bridge.wait_port(
                            ARRIVING, "app", timeout=30)
                        return "done" if plugged else "failed"

                    def mend():
                        # The second device erases again; the newcomer's erase
                        # is as quick as the others'.
                        mended = [sim.control("clear-faults 1"),
                                  sim.control("fault 1 slow-erase=400"),
                                  sim.control("fault %d slow-erase=400" % len(DEVICES))]
                        return "done" if all(m.startswith("ok") for m in mended) else "failed"

                    def unplug_all_but_first():
                        for device in range(1, len(DEVICES) + 1):
                            if not sim.control("unplug %d" % device).startswith("ok"):
                                return "failed"
                        return "done"

                    passed = run_driven(test, {"driver: add": add,
                                               "driver: mend": mend,
                                               "driver: unplug": unplug_all_but_first},
                                        timeout=400) == 0
                    failures = check_versions(sim, args.carried)
                for failure in failures:
                    print("FAILED: " + failure)
                for name in ("rows-updating.bmp", "rows.bmp"):
                    picture = os.path.join(args.pictures or "", name)
                    if args.pictures and os.path.exists(picture):
                        bmp_to_png(picture, picture[:-4] + ".png")
                        os.remove(picture)
                        print("picture: %s" % picture[:-4] + ".png")
                return 0 if passed and not failures else 1
        except SimulatorDidNotStart as error:
            print(error)
            return 1


if __name__ == "__main__":
    sys.exit(main())
