#!/usr/bin/env python3
"""End to end under Wine: the Windows command-line tool's texts in a console
and in a file. The simulated device is mirrored into Wine as it comes and goes
(wine_bridge.py).

1. update on a console (a Linux pseudo-terminal, which Wine turns into the
   program's console): the notices' "…" arrive as that character, not as
   mojibake of its UTF-8 bytes, and the progress bar is redrawn in place.
2. --json update --downgrade with standard output redirected to a file while
   the console stays: the file holds UTF-8 JSON lines, "…" included.

Usage: console_output.py --simulator SIM --agent AGENT.exe -- wine mervix-update.exe
"""
import argparse
import json
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

from simulator import Simulator, SimulatorDidNotStart
from wine_bridge import WineBridge

ELLIPSIS = "\u2026"
# What "…" turns into when its UTF-8 bytes are shown in a Windows code page,
# and the replacement character of bytes that were cut apart.
MOJIBAKE = ["\u00e2\u20ac\u00a6", "\u00e2\u0080\u00a6", "\u0393\u00c7\u00aa", "\ufffd"]
# The console's own cursor moves and colours as Wine draws it on the terminal.
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_on_console(command, stdout=None, timeout=120):
    """Runs command with a pseudo-terminal as its console (and as its standard
    output unless given); returns its exit code and what the terminal showed."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=slave, stdout=stdout or slave, stderr=slave,
                               close_fds=True)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not select.select([master], [], [], 0.5)[0]:
            if process.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's last holder has gone
            break
        if not chunk:
            break
        shown += chunk
    try:
        code = process.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure("%s did not end within %d s" % (command, timeout))
    os.close(master)
    return code, ESCAPE.sub(b"", shown)


def utf8(data, what):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise Failure("%s is not UTF-8: %s" % (what, error))


def check_console_update(command):
    code, shown = run_on_console(command + ["update"])
    text = utf8(shown, "what the console showed")
    print(text.replace("\r", "\n"))
    check(code == 0, "update ended with %d" % code)
    check("Waiting for the device's bootloader" + ELLIPSIS in text, "the notices' %r is missing" % ELLIPSIS)
    found = [bad for bad in MOJIBAKE if bad in text]
    check(not found, "mojibake on the console: %r" % found)
    bars = re.findall(r"\r\[[#.]+\] +\d+%", text)
    check(len(bars) >= 2 and bars[-1].endswith("100%"),
          "no progress bar redrawn in place up to 100%%: %r" % bars[-3:])
    print("console: %s shown as such, the bar redrawn %d times" % (ELLIPSIS, len(bars)))


def check_json_to_file(command, work):
    path = os.path.join(work, "update.jsonl")
    with open(path, "wb") as output:
        code, shown = run_on_console(command + ["--json", "update", "--downgrade"], stdout=output)
    with open(path, "rb") as output:
        data = output.read()
    check(code == 0, "--json update --downgrade ended with %d" % code)
    check(not shown.strip(), "standard error was not empty: %r" % shown[:300])
    check(b"\0" not in data, "the file holds UTF-16")
    lines = [line.rstrip("\r") for line in utf8(data, "the JSON file").split("\n") if line.strip()]
    events = []
    for line in lines:
        try:
            events.append(json.loads(line))
        except ValueError:
            raise Failure("not a JSON line: %r" % line)
    notices = [event["message"] for event in events if event.get("event") == "notice"]
    check(any(notice.endswith(ELLIPSIS) for notice in notices), "no notice ends with %r: %r" % (ELLIPSIS, notices))
    check(events[-1].get("event") == "end" and events[-1].get("end") == "updated", "last line: %s" % events[-1])
    print("file: %d UTF-8 JSON lines, %r in the notices" % (len(events), ELLIPSIS))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "sim")
        try:
            with Simulator(args.simulator, root, "3.30", ["--timing-scale", "0", "--reenum-ms", "200"]):
                with WineBridge(root, args.agent) as bridge:
                    check(bridge.wait_port("1-1.1", "app", timeout=30), "the device was not mapped into Wine")
                    check_console_update(command)
                    check(bridge.wait_port("1-1.1", "app", timeout=30), "the device did not come back")
                    check_json_to_file(command, work)
        except (Failure, SimulatorDidNotStart) as failure:
            print("FAILED: %s" % failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
