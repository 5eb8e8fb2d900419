#!/usr/bin/env python3
"""The native window end to end under Wine: one run of the window test
program per scenario, each against a simulated device set up for it and
mirrored into Wine by wine_bridge.py as it comes and goes.

Usage: window_scenarios.py --simulator SIM --agent AGENT.exe --image IMAGE
           --carried X.Y --updater UPDATER.exe [--pictures DIR]
           -- wine window_test.exe

Needs a display (DISPLAY, a virtual one will do); exits 77 without one. The
pictures the test program takes (BMP) are written as PNG into --pictures.
After the update scenario the device must run the carried version and its
flash must hold the image byte for byte.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge

SKIPPED = 77


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def bmp_to_png(source, target):
    """A bottom-up 24-bit BMP, as the test program writes it, as an RGB PNG."""
    with open(source, "rb") as bmp:
        data = bmp.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(target, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def run_scenario(args, name, sim_args, device, image):
    print("== %s" % name, flush=True)
    test = args.command + [name, windows_path(args.updater), args.carried, device]
    if args.pictures:
        test.append(windows_path(args.pictures))
    if sim_args is None:
        return subprocess.run(test, timeout=120).returncode == 0

    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(args.simulator, root, device, sim_args) as sim:
                with WineBridge(root, args.agent) as bridge:
                    if not bridge.wait_port("1-1.1", "app", timeout=30):
                        print("the device was not mapped into Wine")
                        return False
                    passed = subprocess.run(test, timeout=240).returncode == 0
                    status = sim.control("status 0")
                if name != "update":
                    return passed
                print("simulated device: " + status)
                sim.quit()
                return passed and status.startswith("ok app %s " % args.carried) and sim.flash_holds(image)
        except SimulatorDidNotStart as error:
            print(error)
            return False

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("--updater", required=True)
    parser.add_argument("--pictures")
    parser.add_argument("--only", action="append", help="run only this scenario (repeatable)")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    args.command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not os.environ.get("DISPLAY"):
        print("no display: the window scenarios are skipped")
        return SKIPPED
    with open(args.image, "rb") as image_file:
        image = image_file.read()
    if args.pictures:
        os.makedirs(args.pictures, exist_ok=True)

    older = "3.30"
    scenarios = [
        ("no-device", None, older),
        ("older", [], older),
        ("up-to-date", [], args.carried),
        ("downgrade", [], args.carried),
        ("two-devices", ["--devices", "2"], older),
        ("failed-update", ["--fault", "rst-refused"], older),
        ("update", [], older),
    ]
    failed = [name for name, sim_args, device in scenarios
              if (not args.only or name in args.only) and
              not run_scenario(args, name, sim_args, device, image)]
    if args.pictures:
        for entry in sorted(os.listdir(args.pictures)):
            if entry.endswith(".bmp"):
                bmp = os.path.join(args.pictures, entry)
                bmp_to_png(bmp, bmp[:-4] + ".png")
                os.remove(bmp)
                print("picture: %s" % bmp[:-4] + ".png")
    if failed:
        print("failed scenarios: %s" % ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
