#!/usr/bin/env python3
"""End to end under Wine: the Windows command-line tool given file names
outside the ANSI code page ("Prüfstand Ω" is in none of them), in a folder on
the prefix's drive C:. The simulated device is mirrored into Wine as it comes
and goes (wine_bridge.py).

1. On a console: an image that does not exist is refused with its name shown
   as it is, and the device is left alone; a name given without --image is
   quoted as it is in the usage error.
2. watch --update --image --record --log, all three by such names: the device
   is written with that image (a version of its own, so the device's version
   and flash show which image it got), and the record and the log are created
   under exactly those names, holding the update's line and the run's events.
   Ctrl-C ends the watch.

Usage: unicode_names.py --simulator SIM --agent AGENT.exe --image IMAGE
                        --carried X.Y -- wine mervix-update.exe
"""
import argparse
import csv
import json
import os
import sys
import tempfile

from console_output import Failure, check, run_on_console, utf8
from sim_watch import watch_until_recorded
from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge

FOLDER = "Prüfstand Ω"
IMAGE = "Jürgen-Ω.bin"
RECORD = "Prüfstand-Ω.csv"
LOG = "Läufe-Ω.log"
MISSING = "fehlt-Ω.bin"


def image_of_its_own(carried_image, carried):
    """The carried image with its version marker one minor version up."""
    major, minor = carried.split(".")
    old = ("MERVIX-FW %s.%s" % (major, minor)).encode()
    new = ("MERVIX-FW %s.%d" % (major, int(minor) + 1)).encode()
    check(carried_image.count(old) == 1 and len(new) == len(old),
          "the carried image has no single marker %r to move on" % old)
    return carried_image.replace(old, new), "%s.%d" % (major, int(minor) + 1)


def record_rows(path):
    try:
        with open(path, encoding="utf-8", newline="") as record:
            return list(csv.DictReader(record))
    except FileNotFoundError:
        return []


def shown_on_console(command):
    """The exit code and what the console showed, with the console's line
    breaks at its width taken out."""
    code, shown = run_on_console(command)
    text = utf8(shown, "what the console showed")
    print(text)
    return code, text.replace("\r", "").replace("\n", "")


def check_refusals(tool, windows_folder, sim):
    missing = windows_folder + "\\" + MISSING
    code, text = shown_on_console(tool + ["update", "--image", missing])
    check(code != 0, "a missing image ended with exit code 0")
    check("The image file %s cannot be used" % missing in text, "the refusal does not name %r" % missing)
    check("does not exist" in text, "the refusal does not say the file does not exist")
    status = sim.control("status 0")
    check(status.startswith("ok app 3.30 "), "the device was touched: %s" % status)

    image = windows_folder + "\\" + IMAGE
    code, text = shown_on_console(tool + ["update", image])
    check(code != 0, "a stray word ended with exit code 0")
    check(image in text, "the usage error does not quote %r" % image)


def check_watch(tool, folder, windows_folder, sim, image, version):
    with open(os.path.join(folder, IMAGE), "wb") as image_file:
        image_file.write(image)
    code, out = watch_until_recorded(
        tool + ["watch", "--update", "--image", windows_folder + "\\" + IMAGE,
                "--record", windows_folder + "\\" + RECORD, "--log", windows_folder + "\\" + LOG],
        os.path.join(folder, RECORD), 1, read=record_rows)
    print(out)
    check(code == 0, "watch ended with exit code %d" % code)
    names = sorted(os.listdir(folder))
    check(names == sorted([IMAGE, RECORD, LOG]), "the folder holds %r" % names)

    rows = record_rows(os.path.join(folder, RECORD))
    check(len(rows) == 1, "the record holds %d lines: %r" % (len(rows), rows))
    row = rows[0]
    check(row["end"] == "updated" and row["exit_code"] == "0", "recorded end %s" % row)
    check(row["version_before"] == "3.30" and row["version_after"] == version and
          row["image_version"] == version, "recorded versions %s" % row)

    with open(os.path.join(folder, LOG), "rb") as log_file:
        lines = utf8(log_file.read(), "the log").splitlines()
    events = [json.loads(line.split(" ", 1)[1]) for line in lines if " {" in line]
    check(events and events[0].get("event") == "run" and events[0].get("command") == "watch",
          "the log does not start with the watch's run line: %r" % lines[:2])
    check(any(event.get("end") == "updated" for event in events),
          "the log holds no update's end: %r" % lines[-5:])

    status = sim.control("status 0")
    check(status.startswith("ok app %s " % version), "the device does not run %s: %s" % (version, status))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    tool = args.command[1:] if args.command[:1] == ["--"] else args.command
    with open(args.image, "rb") as image_file:
        carried_image = image_file.read()

    drive_c = os.path.join(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")), "drive_c")
    with tempfile.TemporaryDirectory(dir=drive_c, prefix="names-") as work:
        folder = os.path.join(work, FOLDER)
        os.mkdir(folder)
        windows_folder = "C:\\" + os.path.basename(work) + "\\" + FOLDER
        root = os.path.join(work, "sim")
        try:
            image, version = image_of_its_own(carried_image, args.carried)
            with Simulator(args.simulator, root, "3.30", ["--timing-scale", "0", "--reenum-ms", "200"]) as sim:
                with WineBridge(root, args.agent) as bridge:
                    check(bridge.wait_port("1-1.1", "app", timeout=30), "the device was not mapped into Wine")
                    check_refusals(tool, windows_folder, sim)
                    check_watch(tool, folder, windows_folder, sim, image, version)
                sim.quit()
                check(sim.flash_holds(image), "the flash does not hold the image")
            print("%s written from %r, recorded in %r, logged in %r" % (version, IMAGE, RECORD, LOG))
        except (Failure, SimulatorDidNotStart) as failure:
            print("FAILED: %s" % failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
