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
After the full update and the replug the device must run the carried
version and its flash must hold the image byte for byte. The test program
asks for the device to be unplugged and plugged back in on its standard
output ("driver: replug") and is answered on its standard input. "port refused" points the device's
COM port at a directory, which Windows refuses to open as it refuses a port
another program holds.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty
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


# Scenarios after which the device must run the carried version, the image
# in its flash byte for byte.
UPDATED = ("full-update", "replug")
# Of the block an interrupted updater was sending, the bytes that reached the
# device (as tests/support/InterruptedBlock.h says).
INTERRUPTED_BLOCK_BYTES = 1024
SEND_BLOCK = "S20002400,00001000#"


def read_table(path):
    """The scenarios' names and set-up, in the table's order: (name, simulator
    arguments or None for no device, port refused, bootloader inside a block)."""
    scenarios = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "scenario":
                scenarios.append([words[1], [], False, False])
            elif words[0] == "device":
                scenarios[-1][1] = None if words[1:] == ["none"] else words[1:]
            elif words[0] == "port" and words[1:] == ["refused"]:
                scenarios[-1][2] = True
            elif words[0] == "bootloader" and words[1:] == ["inside-block"]:
                scenarios[-1][3] = True
    return scenarios


def leave_inside_a_block(sim, root):
    """Leaves the bootloader as an updater stopped in the middle of a block
    does: the send command of a whole block and a quarter of its bytes, the
    port closed once the device has taken the command."""
    tty_path = root + sim.control("status 0").split()[3]
    fd = os.open(tty_path, os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(fd)
        os.write(fd, SEND_BLOCK.encode("ascii") + b"\xff" * INTERRUPTED_BLOCK_BYTES)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with open(os.path.join(root, "record.jsonl"), encoding="utf-8") as record:
                if any('"dir":"rx"' in line and SEND_BLOCK in line for line in record):
                    return True
            time.sleep(0.02)
        return False
    finally:
        os.close(fd)


def replug(sim, bridge):
    """The device unplugged and, a moment after Wine has seen it go, plugged
    back in, as a hand does."""
    if not sim.control("unplug 0").startswith("ok"):
        return False
    deadline = time.monotonic() + 10
    while bridge.port_of("1-1.1", "bootloader") and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(1)
    return sim.control("plug 0").startswith("ok") and bool(
        bridge.wait_port("1-1.1", "bootloader", timeout=10))


def run_driven(command, answers, timeout=300):
    """Runs a window test program, passing on what it prints; a line it
    prints that is a key of answers is a request to the driver, answered on
    the program's standard input by the line answers[line]() returns. Its
    exit code, or None when it hung."""
    test = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    watchdog = threading.Timer(timeout, test.kill)
    watchdog.start()
    try:
        for line in test.stdout:
            print(line, end="", flush=True)
            answer = answers.get(line.strip())
            if answer:
                test.stdin.write(answer() + "\n")
                test.stdin.flush()
        return test.wait()
    finally:
        watchdog.cancel()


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


def run_scenario(args, name, sim_args, refused, inside_block, image):
    print("== %s" % name, flush=True)
    table = windows_path(args.table)

    def test(port, sim=None, bridge=None):
        # The bridge numbers the bootloader next, as Windows does.
        bootloader = "COM%d" % (int(port[3:]) + 1)
        command = args.command + [table, name, windows_path(args.updater), port, bootloader,
                                  args.carried]
        if args.pictures:
            command.append(windows_path(args.pictures))
        def replugged():
            return "replugged" if sim is not None and replug(sim, bridge) else "failed"

        return run_driven(command, {"driver: replug": replugged}) == 0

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
                    if inside_block and not leave_inside_a_block(sim, root):
                        print("the bootloader did not take the send command")
                        return False
                    passed = test(port, sim, bridge)
                    status = sim.control("status 0")
                if name not in UPDATED:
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
    failed = [name for name, sim_args, refused, inside_block in scenarios
              if (not args.only or name in args.only) and
              not run_scenario(args, name, sim_args, refused, inside_block, image)]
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
