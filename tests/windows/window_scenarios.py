#!/usr/bin/env python3
"""The native window end to end under Wine: one run of the window test
program per scenario of the table both windows share, each against a
simulated device set up as the table says and mirrored into Wine by
wine_bridge.py as it comes and goes.

Usage: window_scenarios.py --table TABLE --simulator SIM --agent AGENT.exe
           --image IMAGE --carried X.Y --updater UPDATER.exe [--pictures DIR]
           [--only NAME ...] -- wine window_test.exe

Needs a display (DISPLAY, a virtual one will do); exits 77 without one. The
pictures the test program takes (BMP) are written as PNG into --pictures.
After the full update the device must run the carried version and its
flash must hold the image byte for byte. "port refused" points the device's
COM port at a directory, which Windows refuses to open as it refuses a port
another program holds.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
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


def read_table(path):
    """The scenarios' names and set-up, in the table's order: (name, simulator
    arguments or None for no device, port refused)."""
    scenarios = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "scenario":
                scenarios.append([words[1], [], False])
            elif words[0] == "device":
                scenarios[-1][1] = None if words[1:] == ["none"] else words[1:]
            elif words[0] == "port" and words[1:] == ["refused"]:
                scenarios[-1][2] = True
    return scenarios


def wait_for_device(bridge):
    """The COM port the first device got, in whichever mode it started."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for mode in ("app", "bootloader"):
            port = bridge.port_of("1-1.1", mode)
            if port:
                return port
        time.sleep(0.1)
    return None


def refuse_port(bridge, port, refusal):
    """Points the COM port's link in the prefix at a directory: opening it
    fails with access denied, as for a port another program holds."""
    link = os.path.join(bridge.dosdevices, port.lower())
    os.remove(link)
    os.symlink(refusal, link)


def run_scenario(args, name, sim_args, refused, image):
    print("== %s" % name, flush=True)
    table = windows_path(args.table)

    def test(port):
        # The bridge numbers the bootloader next, as Windows does.
        bootloader = "COM%d" % (int(port[3:]) + 1)
        command = args.command + [table, name, windows_path(args.updater), port, bootloader,
                                  args.carried]
        if args.pictures:
            command.append(windows_path(args.pictures))
        return subprocess.run(command, timeout=300).returncode == 0

    if sim_args is None:
        return test("COM5")
    sim_args = [arg.replace("{carried}", args.carried) for arg in sim_args]
    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(args.simulator, root, "3.30", sim_args) as sim:
                with WineBridge(root, args.agent) as bridge:
                    port = wait_for_device(bridge)
                    if not port:
                        print("the device was not mapped into Wine")
                        return False
                    if refused:
                        refuse_port(bridge, port, root)
                    passed = test(port)
                    status = sim.control("status 0")
                if name != "full-update":
                    return passed
                print("simulated device: " + status)
                sim.quit()
                return passed and status.startswith("ok app %s " % args.carried) and sim.flash_holds(image)
        except SimulatorDidNotStart as error:
            print(error)
            return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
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

    scenarios = read_table(args.table)
    failed = [name for name, sim_args, refused in scenarios
              if (not args.only or name in args.only) and
              not run_scenario(args, name, sim_args, refused, image)]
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
