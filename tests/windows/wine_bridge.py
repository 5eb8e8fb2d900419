#!/usr/bin/env python3
"""Mirrors the simulated MERVIX devices into Wine as they come and go.

The simulator (tools/mervix-sim) writes one JSON line per plug and unplug to
<root>/events.jsonl. For every port that appears, the bridge maps a COM port
onto it (the prefix's dosdevices/comN symlink to the port's /dev link under the
simulator's root) and announces the USB device in Wine's registry, as Windows
would: a device node under Enum\\USB\\VID_xxxx&PID_xxxx with its bus-reported
description, its friendly name "USB Serial Device (COMn)", its location
information and location path, and the port in HARDWARE\\DEVICEMAP\\SERIALCOMM.
When the port goes, the registry entries go first, then the symlink. The
registry changes are made by wine_registry_agent.exe, one long-lived Wine
process.

COM numbers are handed out as Windows does: one per device node (USB ids and
USB port path), kept for the bridge's life, the first one is --first-com. So
a device's application and its bootloader get two numbers, and the
application returns under its first one.

Command line:
  wine_bridge.py --sim-root ROOT --agent AGENT.exe [--events FILE]
                 [--wine WINE] [--first-com N] [-- COMMAND ...]
With a COMMAND, runs it while bridging and exits with its exit code.
Without, bridges until SIGINT or SIGTERM. Either way it prints "ready" once
the ports present at its start are mapped, then one line per change:
  plug COM5 app 1-1.1 ttyACM0
  unplug COM5 app 1-1.1 ttyACM0
and removes everything it added when it ends. WINEPREFIX names the prefix.

As a module:
  with WineBridge(sim_root, agent) as bridge:
      port = bridge.wait_port("1-1.1", "app", timeout=10)   # "COM5"
"""
import argparse
import json
import os
import select
import signal
import subprocess
import sys
import threading
import time

# A device without a serial number gets an instance ID made up as Windows
# makes one, with "&" in it.
MADE_UP_INSTANCE = "MERVIXTESTSIM&0&"
POLL_SECONDS = 0.02


def instance_of(event):
    """The device node's instance, named as Windows names it: after the USB
    serial number when the device has one."""
    serial = event.get("serial", "")
    if serial and not any(c in serial for c in "&\\"):
        return serial
    return MADE_UP_INSTANCE + event["usb"]


def location_of(usb_path):
    """Windows' location information and path for a sysfs USB name like 1-1.3."""
    ports = [int(p) for p in usb_path.split("-", 1)[1].split(".")]
    hub = 2 if len(ports) > 1 else 1
    info = "Port_#%04d.Hub_#%04d" % (ports[-1], hub)
    path = "PCIROOT(0)#PCI(1400)#USBROOT(0)#" + "#".join("USB(%d)" % p for p in ports)
    return info, path


def printable(text):
    """A tty name for the announcement line: control and non-ASCII characters escaped."""
    return json.dumps(text)[1:-1]


class WineBridge:
    def __init__(self, sim_root, agent, events=None, wine="wine", prefix=None, first_com=5,
                 announce=None):
        self.sim_root = sim_root
        self.events = events or os.path.join(sim_root, "events.jsonl")
        self.agent_path = agent
        self.wine = wine
        prefix = prefix or os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        self.dosdevices = os.path.join(prefix, "dosdevices")
        self.next_com = first_com
        self.announce = announce or (lambda line: None)
        self.numbers = {}   # (vid, pid, usb) -> COM number
        self.present = {}   # (vid, pid, usb) -> event of the port now mapped
        self.changed = threading.Condition()
        self.stopping = threading.Event()
        self.caught_up = threading.Event()
        self.agent = None
        self.follower = None
        self.failure = None

    # ---- life -------------------------------------------------------------
    def start(self, timeout=60):
        self.agent = subprocess.Popen([self.wine, self.agent_path], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, bufsize=0)
        answer = self._read_answer(timeout)
        if answer != "ready":
            self.stop()
            raise RuntimeError("the registry agent did not start: %r" % answer)
        self.follower = threading.Thread(target=self._follow, daemon=True)
        self.follower.start()
        if not self.caught_up.wait(timeout):
            self.stop()
            raise RuntimeError("no events at %s" % self.events)
        return self

    def stop(self):
        self.stopping.set()
        if self.follower:
            self.follower.join(10)
        for key in list(self.present):
            self._unplug(self.present[key])
        if self.agent:
            try:
                self._request("quit")
            except (OSError, RuntimeError):
                pass
            try:
                self.agent.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.agent.kill()
                self.agent.wait()
            self.agent = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # ---- queries ----------------------------------------------------------
    def port_of(self, usb_path, mode):
        """The COM name mapped now for the device on usb_path in mode ("app",
        "bootloader"), or None."""
        with self.changed:
            for event in self.present.values():
                if event["usb"] == usb_path and event["mode"] == mode:
                    return "COM%d" % self.numbers[self._key(event)]
        return None

    def wait_port(self, usb_path, mode, timeout=10):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                port = self.port_of(usb_path, mode)
                if port or self.failure:
                    return port
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    # ---- inside -----------------------------------------------------------
    @staticmethod
    def _key(event):
        return (event["vid"], event["pid"], event["usb"])

    def _read_answer(self, timeout):
        line = b""
        deadline = time.monotonic() + timeout
        fd = self.agent.stdout.fileno()
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, 1)
            if not chunk:
                return None
            line += chunk
        return line.decode("utf-8", "replace").strip()

    def _request(self, *fields):
        self.agent.stdin.write(("\t".join(fields) + "\n").encode("utf-8"))
        self.agent.stdin.flush()
        answer = self._read_answer(30)
        if answer != "ok":
            raise RuntimeError("registry agent: %s -> %r" % (fields[0], answer))

    def _com_link(self, number):
        return os.path.join(self.dosdevices, "com%d" % number)

    def _plug(self, event):
        key = self._key(event)
        if key not in self.numbers:
            self.numbers[key] = self.next_com
            self.next_com += 1
        number = self.numbers[key]
        port = "COM%d" % number
        link = self._com_link(number)
        if os.path.lexists(link):
            os.remove(link)
        # The simulator's texts carry raw bytes as \u00XX: Latin-1 gives them back.
        os.symlink(event["link"].encode("latin-1"), link)
        info, path = location_of(event["usb"])
        self._request("add", "VID_%s&PID_%s" % (event["vid"].upper(), event["pid"].upper()),
                      instance_of(event), port, event["product"],
                      "USB Serial Device (%s)" % port, info, path)
        with self.changed:
            self.present[key] = event
            self.changed.notify_all()
        self.announce("plug %s %s %s %s" % (port, event["mode"], event["usb"], printable(event["tty"])))

    def _unplug(self, event):
        key = self._key(event)
        number = self.numbers.get(key)
        if number is None or key not in self.present:
            return
        port = "COM%d" % number
        self._request("remove", "VID_%s&PID_%s" % (event["vid"].upper(), event["pid"].upper()),
                      instance_of(event), port)
        link = self._com_link(number)
        if os.path.lexists(link):
            os.remove(link)
        with self.changed:
            del self.present[key]
            self.changed.notify_all()
        self.announce("unplug %s %s %s %s" % (port, event["mode"], event["usb"],
                                              printable(event["tty"])))

    def _follow(self):
        try:
            while not os.path.exists(self.events):
                if self.stopping.wait(POLL_SECONDS):
                    return
            with open(self.events, "rb") as events:
                pending = b""
                while not self.stopping.is_set():
                    chunk = events.readline()
                    if not chunk:
                        self.caught_up.set()
                        time.sleep(POLL_SECONDS)
                        continue
                    pending += chunk
                    if not pending.endswith(b"\n"):
                        continue  # a line still being written
                    event = json.loads(pending.decode("ascii"))
                    pending = b""
                    if event["event"] == "plug":
                        self._plug(event)
                    else:
                        self._unplug(event)
        except Exception as error:  # reported to the waiting side, not lost in a thread
            with self.changed:
                self.failure = error
                self.changed.notify_all()
            self.caught_up.set()
            print("wine_bridge: %s" % error, file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description="Mirrors the simulated devices into Wine.")
    parser.add_argument("--sim-root", required=True)
    parser.add_argument("--agent", required=True, help="wine_registry_agent.exe")
    parser.add_argument("--events")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--first-com", type=int, default=5)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    def announce(line):
        print(line, flush=True)

    stop = threading.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda *_: stop.set())
    bridge = WineBridge(args.sim_root, args.agent, events=args.events, wine=args.wine,
                        first_com=args.first_com, announce=announce)
    bridge.start()
    try:
        print("ready", flush=True)
        if command:
            return subprocess.run(command).returncode
        while not stop.wait(0.2):
            pass
        return 0
    finally:
        bridge.stop()


if __name__ == "__main__":
    sys.exit(main())
