#!/usr/bin/env python3
"""End to end under Wine: a full update of the simulated device.

The simulated device runs on Linux pseudo-terminals; wine_bridge.py mirrors
its ports into Wine as they come and go (the application, its bootloader after
the restart request, the application again after the reset). The command runs
against it; then the device must run the carried version and its flash must
hold the image byte for byte, erased after it.

Usage: sim_update.py --simulator SIM --agent AGENT.exe --image IMAGE
                     --carried X.Y [--sim-arg ARG ...] -- COMMAND ...
"""
import argparse
import os
import subprocess
import sys
import tempfile

from wine_bridge import WineBridge

FLASH_START = 0x2000


def control(sim, line):
    sim.stdin.write(line + "\n")
    sim.stdin.flush()
    return sim.stdout.readline().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--carried", required=True)
    parser.add_argument("--sim-arg", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with open(args.image, "rb") as image_file:
        image = image_file.read()

    with tempfile.TemporaryDirectory() as root:
        sim = subprocess.Popen([args.simulator, "--root", root, "--version", "3.30"] + args.sim_arg,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            if sim.stdout.readline().strip() != "ready":
                print("the simulator did not start")
                return 1
            with WineBridge(root, args.agent, announce=lambda line: print("bridge: " + line)) as bridge:
                port = bridge.wait_port("1-1.1", "app", timeout=30)
                if not port:
                    print("the device was not mapped into Wine")
                    return 1
                result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, timeout=180)
                print(result.stdout, end="")
                status = control(sim, "status 0")
                print("simulated device: " + status)
            if result.returncode != 0:
                print("exit code %d" % result.returncode)
                return 1
            if not status.startswith("ok app %s " % args.carried):
                print("the device does not run %s" % args.carried)
                return 1
            control(sim, "quit")
            sim.wait(timeout=10)
            with open(os.path.join(root, "flash0.bin"), "rb") as flash_file:
                flash = flash_file.read()
            written = flash[FLASH_START:FLASH_START + len(image)]
            if written != image:
                first = next(i for i in range(len(image)) if written[i:i + 1] != image[i:i + 1])
                print("flash differs from the image at 0x%X" % (FLASH_START + first))
                return 1
            if flash[FLASH_START + len(image):].strip(b"\xff"):
                print("flash after the image is not erased")
                return 1
            print("flash holds the %d-byte image byte for byte" % len(image))
            return 0
        finally:
            if sim.poll() is None:
                sim.stdin.close()
                try:
                    sim.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    sim.kill()
                    sim.wait()


if __name__ == "__main__":
    sys.exit(main())
