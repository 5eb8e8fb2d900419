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
import subprocess
import sys
import tempfile

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge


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
        try:
            with Simulator(args.simulator, root, "3.30", args.sim_arg) as sim:
                with WineBridge(root, args.agent, announce=lambda line: print("bridge: " + line)) as bridge:
                    if not bridge.wait_port("1-1.1", "app", timeout=30):
                        print("the device was not mapped into Wine")
                        return 1
                    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                            text=True, timeout=180)
                    print(result.stdout, end="")
                    status = sim.control("status 0")
                    print("simulated device: " + status)
                if result.returncode != 0:
                    print("exit code %d" % result.returncode)
                    return 1
                if not status.startswith("ok app %s " % args.carried):
                    print("the device does not run %s" % args.carried)
                    return 1
                sim.quit()
                return 0 if sim.flash_holds(image) else 1
        except SimulatorDidNotStart as error:
            print(error)
            return 1

if __name__ == "__main__":
    sys.exit(main())
