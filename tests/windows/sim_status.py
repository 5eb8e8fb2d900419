#!/usr/bin/env python3
"""End to end under Wine: the simulated device on a Linux pseudo-terminal,
mapped as COM5 and announced in Wine's registry as the application firmware's
USB device, queried by the Windows command-line tool.

Usage: sim_status.py SIMULATOR EXPECTED_REGEX -- wine mervix-update.exe status

Runs the command, prints its output, and exits 0 when the output matches
EXPECTED_REGEX and the command exited 0.
"""
import os
import re
import subprocess
import sys
import tempfile

from simulator import Simulator, SimulatorDidNotStart

DEVICE_KEY = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\VID_2341&PID_804D\MERVIXTESTSIM"
PORTS_CLASS = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
DESCRIPTION = r"Properties\{540B947E-8B40-45BC-A8A2-6A0B894CBDA2}\0004"
FRIENDLY_NAME = r"Properties\{A45C254E-DF1C-4EFD-8020-67D146A850E0}\000E"
SERIAL_MAP = r"HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM"
SERIAL_MAP_VALUE = r'"\\Device\\MervixSim"'


def string_property(text):
    """A DEVPROP_TYPE_STRING (0x12) value in .reg syntax: UTF-16LE with its zero."""
    return "hex(12):" + ",".join("%02x" % b for b in (text + "\0").encode("utf-16-le"))


def import_reg(wine, lines, workdir):
    path = os.path.join(workdir, "device.reg")
    with open(path, "w", encoding="utf-16") as reg:
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n")
    subprocess.run([wine, "regedit", "/S", "Z:" + path], check=True)


def main():
    separator = sys.argv.index("--")
    simulator, expected = sys.argv[1], sys.argv[2]
    command = sys.argv[separator + 1:]
    wine = command[0]
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com5")

    with tempfile.TemporaryDirectory() as root:
        try:
            with Simulator(simulator, root, "3.30"):
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(os.path.realpath(os.path.join(root, "dev", "ttyACM0")), link)
                try:
                    import_reg(wine, [
                        "[%s]" % DEVICE_KEY, '"ClassGUID"="%s"' % PORTS_CLASS, "",
                        "[%s\\%s]" % (DEVICE_KEY, DESCRIPTION), "@=" + string_property("LOSKAR MERVIX"), "",
                        "[%s\\%s]" % (DEVICE_KEY, FRIENDLY_NAME),
                        "@=" + string_property("USB Serial Device (COM5)"), "",
                        "[%s]" % SERIAL_MAP, SERIAL_MAP_VALUE + '="COM5"',
                    ], root)
                    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                            timeout=60)
                finally:
                    import_reg(wine, ["[-%s]" % DEVICE_KEY, "", "[%s]" % SERIAL_MAP, SERIAL_MAP_VALUE + "=-"], root)
                    if os.path.lexists(link):
                        os.remove(link)
        except SimulatorDidNotStart as error:
            print(error)
            return 1
        print(result.stdout, end="")
        if result.returncode != 0:
            print("exit code %d" % result.returncode)
            return 1
        if not re.search(expected, result.stdout):
            print("expected output matching: %s" % expected)
            return 1
        return 0

if __name__ == "__main__":
    sys.exit(main())
