#!/usr/bin/python3
"""The Prometheus textfile of "list --prometheus FILE" and "update --all
--prometheus FILE" against two simulated devices, read with
python3-prometheus-client's parser: the series of both devices, the last
update's end and time after the update, and a file that a reader never finds
half written while the tool replaces it again and again. And the end line of
"update --all", which management tools keep as the run's summary.

Usage: prometheus_file_test.py --tool mervix-update --simulator mervix-sim --carried X.Y
                               --service docs/examples/prometheus/mervix-inventory.service
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from prometheus_client.parser import text_string_to_metric_families

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from simulator import Simulator, SimulatorDidNotStart  # noqa: E402

FAST = ["--timing-scale", "0", "--reenum-ms", "100"]
SERIALS = {"1-1.1": "MX100000", "1-1.2": "MX100001"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def samples(text):
    """Every sample by metric name: a list of (labels, value)."""
    found = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            found.setdefault(sample.name, []).append((sample.labels, sample.value))
    return found


def read_samples(path):
    with open(path, encoding="utf-8") as prom:
        return samples(prom.read())


def by_port(series):
    return {labels["usb_port"]: (labels, value) for labels, value in series}


def run(args, root, *command):
    result = subprocess.run([args.tool] + list(command), env=dict(os.environ, MERVIX_SYSROOT=root),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    return result.returncode, result.stdout


def inventory(args, work):
    root = os.path.join(work, "sim")
    prom = os.path.join(work, "metrics", "mervix.prom")
    os.makedirs(os.path.dirname(prom))
    with Simulator(args.simulator, root, "3.30",
                   FAST + ["--devices", "2", "--device-version", "1=%s" % args.carried]):
        code, out = run(args, root, "list", "--prometheus", prom)
        check(code == 0, "list: exit code %d\n%s" % (code, out))
        check(os.listdir(os.path.dirname(prom)) == ["mervix.prom"],
              "the folder holds %s" % os.listdir(os.path.dirname(prom)))
        found = read_samples(prom)
        check(found["mervix_updater_carried_info"] == [({"version": args.carried}, 1.0)],
              "carried: %s" % found.get("mervix_updater_carried_info"))
        info = by_port(found["mervix_device_info"])
        expected = {
            "1-1.1": {"usb_port": "1-1.1", "serial_number": "MX100000", "model": "MERVIX-3G", "hardware": "1",
                      "version": "3.30", "mode": "application"},
            "1-1.2": {"usb_port": "1-1.2", "serial_number": "MX100001", "model": "MERVIX-3G", "hardware": "1",
                      "version": args.carried, "mode": "application"},
        }
        check({port: labels for port, (labels, _) in info.items()} == expected, "info: %s" % info)
        older = {port: value for port, (_, value) in by_port(found["mervix_device_firmware_older"]).items()}
        check(older == {"1-1.1": 1.0, "1-1.2": 0.0}, "older: %s" % older)
        check("mervix_device_last_update_info" not in found, "a list reports a last update")

        # After the update: both at the carried version, and each device's end and time.
        started = time.time()
        code, out = run(args, root, "update", "--all", "--prometheus", prom)
        check(code == 0, "update --all: exit code %d\n%s" % (code, out))
        found = read_samples(prom)
        versions = {port: labels["version"] for port, (labels, _) in by_port(found["mervix_device_info"]).items()}
        check(versions == {"1-1.1": args.carried, "1-1.2": args.carried}, "versions after: %s" % versions)
        older = {port: value for port, (_, value) in by_port(found["mervix_device_firmware_older"]).items()}
        check(older == {"1-1.1": 0.0, "1-1.2": 0.0}, "older after: %s" % older)
        ends = {port: (labels["serial_number"], labels["end"], labels["exit_code"], value)
                for port, (labels, value) in by_port(found["mervix_device_last_update_info"]).items()}
        check(ends == {"1-1.1": ("MX100000", "updated", "0", 1.0), "1-1.2": ("MX100001", "up-to-date", "5", 1.0)},
              "ends: %s" % ends)
        for port, (_, value) in by_port(found["mervix_device_last_update_timestamp_seconds"]).items():
            check(started - 2 <= value <= time.time() + 2, "%s ended at %s, not during the run" % (port, value))

        # The update of one device: that device alone, with its end.
        code, out = run(args, root, "update", "--device", "1-1.2", "--prometheus", prom)
        check(code == 5, "update --device: exit code %d\n%s" % (code, out))
        found = read_samples(prom)
        ends = {port: (labels["end"], labels["exit_code"])
                for port, (labels, _) in by_port(found["mervix_device_last_update_info"]).items()}
        check(ends == {"1-1.2": ("up-to-date", "5")}, "one device's update: %s" % ends)
        check(sorted(by_port(found["mervix_device_info"])) == ["1-1.2"], "one device's update lists %s" %
              sorted(by_port(found["mervix_device_info"])))
    print("two devices listed and updated, the file parsed")


def watched(args, work):
    """watch --update leaves the file again after each update: every device it
    updated, each with its last end."""
    root = os.path.join(work, "sim")
    prom = os.path.join(work, "mervix.prom")
    with Simulator(args.simulator, root, "3.30",
                   FAST + ["--devices", "2", "--device-version", "1=%s" % args.carried]):
        watch = subprocess.Popen([args.tool, "watch", "--update", "--prometheus", prom],
                                 env=dict(os.environ, MERVIX_SYSROOT=root), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        ends = {}
        try:
            deadline = time.time() + 90
            while time.time() < deadline and len(ends) < 2:
                time.sleep(0.2)
                if os.path.exists(prom):
                    ends = {port: (labels["end"], labels["exit_code"]) for port, (labels, _) in
                            by_port(read_samples(prom).get("mervix_device_last_update_info", [])).items()}
        finally:
            watch.send_signal(2)
            out, _ = watch.communicate(timeout=60)
        check(ends == {"1-1.1": ("updated", "0"), "1-1.2": ("up-to-date", "5")},
              "watch's ends: %s\n%s" % (ends, out))
        found = read_samples(prom)
        versions = {port: labels["version"] for port, (labels, _) in by_port(found["mervix_device_info"]).items()}
        check(versions == {"1-1.1": args.carried, "1-1.2": args.carried}, "versions after watch: %s" % versions)
    print("watch --update left both devices with their ends")


def replaced_whole(args, work):
    """A reader polls the file while list replaces it, time and again: every
    read finds a whole file with both devices."""
    root = os.path.join(work, "sim")
    prom = os.path.join(work, "mervix.prom")
    with Simulator(args.simulator, root, "3.30", FAST + ["--devices", "2"]):
        code, out = run(args, root, "list", "--prometheus", prom)
        check(code == 0, "list: exit code %d\n%s" % (code, out))
        stop = threading.Event()
        reads = []
        bad = []

        def reader():
            while not stop.is_set():
                try:
                    with open(prom, encoding="utf-8") as handle:
                        text = handle.read()
                except FileNotFoundError:
                    bad.append("the file was missing")
                    continue
                try:
                    ports = sorted(labels["usb_port"] for labels, _ in samples(text)["mervix_device_info"])
                except Exception as error:  # the parser's complaint about a cut file
                    ports = [repr(error)]
                if ports != sorted(SERIALS):
                    bad.append(text)
                reads.append(1)

        thread = threading.Thread(target=reader)
        thread.start()
        try:
            for _ in range(15):
                code, out = run(args, root, "list", "--prometheus", prom)
                check(code == 0, "list: exit code %d\n%s" % (code, out))
        finally:
            stop.set()
            thread.join()
        check(not bad, "%d of %d reads found no whole file, the first: %r" % (len(bad), len(reads), bad[:1]))
        check(len(reads) > 15, "only %d reads" % len(reads))
        check(sorted(os.listdir(work)) == ["mervix.prom", "sim"], "left beside it: %s" % os.listdir(work))
    print("%d reads during 15 replacements, each a whole file" % len(reads))


def refused(args, work):
    """A file that cannot be written ends the run before any device is asked,
    as an unwritable log does."""
    root = os.path.join(work, "sim")
    prom = os.path.join(work, "no-such-folder", "mervix.prom")
    with Simulator(args.simulator, root, "3.30", FAST + ["--devices", "1"]):
        for command in (["list"], ["update", "--all"], ["watch", "--update"]):
            code, out = run(args, root, *command, "--prometheus", prom)
            check(code == 73 and "mervix.prom" in out, "%s: exit code %d\n%s" % (command, code, out))
        check(not os.path.exists(os.path.join(root, "record.jsonl")) or
              all('"dir":"rx"' not in line for line in open(os.path.join(root, "record.jsonl"))),
              "a device was asked")
    print("an unwritable file refused before any device was asked")


def systemd_unit(args, work):
    """The command of the example service, as the timer starts it: the file
    for two devices, and with none attached an exit code the unit counts as
    success and a file without devices."""
    with open(args.service, encoding="utf-8") as unit:
        settings = [line.strip().split("=", 1) for line in unit if "=" in line and not line.startswith("#")]
    command = dict(settings)["ExecStart"].split()
    successes = [0] + [int(code) for code in dict(settings).get("SuccessExitStatus", "").split()]
    check(command[0] == "/usr/bin/mervix-update" and "--prometheus" in command, "ExecStart: %s" % command)
    prom = os.path.join(work, "mervix.prom")
    command = [args.tool] + command[1:]
    command[command.index("--prometheus") + 1] = prom
    root = os.path.join(work, "sim")
    with Simulator(args.simulator, root, "3.30", FAST + ["--devices", "2"]) as sim:
        env = dict(os.environ, MERVIX_SYSROOT=root)
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=120)
        check(result.returncode == 0, "the service's command: exit code %d\n%s" % (result.returncode, result.stdout))
        ports = sorted(labels["usb_port"] for labels, _ in read_samples(prom)["mervix_device_info"])
        check(ports == sorted(SERIALS), "the service's file lists %s" % ports)
        for device in range(2):
            check(sim.control("unplug %d" % device).startswith("ok"), "unplug refused")
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=120)
        check(result.returncode in successes, "no device: exit code %d, the unit's successes %s" %
              (result.returncode, successes))
        check("mervix_device_info" not in read_samples(prom), "devices in the file with none attached")
    print("the example service's command: two devices, then none, exit codes %s" % successes)


def end_line_counts(args, work):
    """update --all's end line carries how many devices came to what, and stays
    short however many devices there are: it names none of them."""
    root = os.path.join(work, "sim")
    devices = 12
    with Simulator(args.simulator, root, "3.30",
                   FAST + ["--devices", str(devices), "--fault", "ack-ycopy=wrong@3",
                           "--device-version", "1=%s" % args.carried, "--device-start", "2=erased"]):
        code, out = run(args, root, "update", "--all", "--json")
        lines = out.splitlines()
        end = json.loads(lines[-1])
        check(code == 9 and end.get("event") == "end" and "usb_port" not in end,
              "exit code %d, last line %s" % (code, lines[-1]))
        counts = {key: end.get(key) for key in ("updated", "repaired", "up_to_date", "failed")}
        check(counts == {"updated": devices - 3, "repaired": 1, "up_to_date": 1, "failed": 1},
              "counts %s" % counts)
        check(len(lines[-1].encode("utf-8")) <= 2048, "the end line has %d bytes" % len(lines[-1]))
    print("update --all on %d devices: %s in a %d-byte end line" % (devices, counts, len(lines[-1])))


def main():
    parser = argparse.ArgumentParser()
    for name in ("--tool", "--simulator", "--carried", "--service"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    failed = 0
    for case in (inventory, watched, replaced_whole, refused, systemd_unit, end_line_counts):
        with tempfile.TemporaryDirectory() as work:
            try:
                case(args, work)
            except (Failure, SimulatorDidNotStart, KeyError, subprocess.TimeoutExpired) as failure:
                print("FAILED %s: %r" % (case.__name__, failure))
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
