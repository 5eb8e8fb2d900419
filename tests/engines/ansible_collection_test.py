#!/usr/bin/env python3
"""The Ansible collection (packaging/ansible) against three simulated devices:
docs/examples/mervix-update.yml run with ansible-playbook on localhost, in
check mode, for real, and again; then with a device that fails; and the
modules' documentation as ansible-doc renders it.

Usage: ansible_collection_test.py --collections DIR --playbook FILE --tool mervix-update
                                  --simulator mervix-sim --carried X.Y --release X.Y.Z
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from simulator import Simulator, SimulatorDidNotStart  # noqa: E402

FAST = ["--timing-scale", "0", "--reenum-ms", "100"]
PORTS = ["1-1.1", "1-1.2", "1-1.3"]
SERIALS = {"1-1.1": "MX100000", "1-1.2": "MX100001", "1-1.3": "MX100002"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Ansible:
    """ansible-playbook and ansible-doc with the collection, everything they
    keep in a folder of this run's own."""

    def __init__(self, args, work):
        self.env = dict(os.environ,
                        ANSIBLE_COLLECTIONS_PATH=args.collections,
                        ANSIBLE_HOME=os.path.join(work, "ansible"),
                        ANSIBLE_LOCAL_TEMP=os.path.join(work, "ansible", "tmp"),
                        ANSIBLE_PYTHON_INTERPRETER="auto_silent",
                        ANSIBLE_CALLBACK_PLUGINS=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "callback_plugins"),
                        ANSIBLE_NOCOLOR="1",
                        ANSIBLE_RETRY_FILES_ENABLED="0",
                        # The tool built here, found on PATH as the package's would be.
                        PATH=os.path.dirname(os.path.abspath(args.tool)) + os.pathsep + os.environ["PATH"])
        self.playbook = args.playbook
        self.work = work
        self.plays = 0

    def play(self, root, *options):
        """The playbook on localhost against the devices under root: its exit
        code and each task's result by the task's name."""
        results = os.path.join(self.work, "results-%d.json" % self.plays)
        self.plays += 1
        env = dict(self.env, MERVIX_SYSROOT=root, MERVIX_TASK_RESULTS=results)
        result = subprocess.run(["ansible-playbook", "-i", "localhost,", "-c", "local", self.playbook] +
                                list(options), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=240)
        try:
            with open(results, encoding="utf-8") as kept:
                tasks = json.load(kept)
        except (OSError, ValueError) as error:
            raise Failure("no task results (%s), exit code %d:\n%s" % (error, result.returncode, result.stdout))
        return result.returncode, {name: hosts["localhost"] for name, hosts in tasks.items()}

    def doc(self, module):
        return subprocess.run(["ansible-doc", module], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=120)


def by_port(result):
    return {device["usb_port"]: device for device in result["devices"]}


def device_versions(sim):
    versions = []
    for device in range(len(PORTS)):
        words = sim.control("status %d" % device).split()
        versions.append(words[2] if len(words) > 2 and words[0] == "ok" else None)
    return versions


def erased_devices(root):
    """The devices whose flash the simulator erased, from its record."""
    erased = set()
    with open(os.path.join(root, "record.jsonl"), encoding="utf-8") as record:
        for line in record:
            entry = json.loads(line)
            if entry.get("dir") == "event" and entry.get("text", "").startswith("erased "):
                erased.add(entry["dev"])
    return erased


def three_devices(ansible, args, work):
    root = os.path.join(work, "three")
    with Simulator(args.simulator, root, "3.30", FAST + ["--devices", "3"]) as sim:
        # Check mode: every device would be written, none is.
        code, tasks = ansible.play(root, "--check")
        check(code == 0, "check mode: exit code %d" % code)
        facts = tasks["Inventory of the attached devices"]["ansible_facts"]["mervix"]
        check(sorted((d["usb_port"], d["serial_number"], d["model"], d["hardware"], d["version"], d["older"])
                     for d in facts["devices"]) ==
              [(port, SERIALS[port], "MERVIX-3G", 1, "3.30", True) for port in PORTS],
              "facts: %s" % facts)
        planned = tasks["Update every attached device"]
        check(planned["changed"] is True and not planned.get("failed"), "check mode: %s" % planned)
        check({port: d["end"] for port, d in by_port(planned).items()} ==
              {port: "would-update" for port in PORTS}, "check mode ends: %s" % planned["devices"])
        check(erased_devices(root) == set(), "check mode erased devices %s" % erased_devices(root))
        check(device_versions(sim) == ["3.30"] * 3, "after check mode: %s" % device_versions(sim))
        print("check mode: three devices would be updated, none erased")

        # The update: three devices written, each by its port and serial number.
        code, tasks = ansible.play(root)
        result = tasks["Update every attached device"]
        check(code == 0, "first run: exit code %d, %s" % (code, result))
        check(result["changed"] is True and not result.get("failed"), "first run: %s" % result)
        check((result["exit_code"], result["outcome"], result["end"]) == (0, "done", "all-updated"),
              "first run: %s" % result)
        devices = by_port(result)
        check(sorted(devices) == PORTS, "first run devices: %s" % sorted(devices))
        for port, device in devices.items():
            check((device["serial_number"], device["version_before"], device["version_after"], device["end"],
                   device["written"]) == (SERIALS[port], "3.30", args.carried, "updated", True),
                  "first run, %s: %s" % (port, device))
        check(device_versions(sim) == [args.carried] * 3, "after the first run: %s" % device_versions(sim))
        check(erased_devices(root) == {0, 1, 2}, "erased: %s" % erased_devices(root))
        print("first run: changed, three devices updated")

        # Again: nothing to do, nothing changed.
        code, tasks = ansible.play(root)
        result = tasks["Update every attached device"]
        check(code == 0 and result["changed"] is False and not result.get("failed"), "second run: %s" % result)
        check({port: (d["end"], d["written"], d["version_before"]) for port, d in by_port(result).items()} ==
              {port: ("up-to-date", False, args.carried) for port in PORTS}, "second run: %s" % result["devices"])
        code, tasks = ansible.play(root, "--check")
        result = tasks["Update every attached device"]
        check(code == 0 and result["changed"] is False, "check mode when up to date: %s" % result)
        print("second run: nothing changed")


def failing_device(ansible, args, work):
    root = os.path.join(work, "failing")
    with Simulator(args.simulator, root, "3.30", FAST + ["--devices", "3", "--fault", "ack-ycopy=wrong@3"]):
        code, tasks = ansible.play(root)
        result = tasks["Update every attached device"]
        check(code != 0 and result.get("failed") is True, "failing device: exit code %d, %s" % (code, result))
        check((result["exit_code"], result["outcome"], result["end"]) == (9, "needs-a-person", "not-all-updated"),
              "failing device: %s" % result)
        # Written, even though it failed: the task changed the host.
        check(result["changed"] is True, "failing device: not changed")
        ends = {port: (d["end"], d["exit_code"], d["written"]) for port, d in by_port(result).items()}
        check(ends == {"1-1.1": ("block-not-acknowledged", 9, True), "1-1.2": ("updated", 0, True),
                       "1-1.3": ("updated", 0, True)}, "failing device ends: %s" % ends)
        check(by_port(result)["1-1.1"]["version_after"] is None, "the failed device runs a version")
        check("What each device ended with" not in tasks, "the play went on after the failed update")
        print("failing device: failed, block-not-acknowledged, needs-a-person")


def documentation(ansible):
    for module, words in (("mervix.updater.mervix_update", ["check_mode", "version_before", "outcome", "tool"]),
                          ("mervix.updater.mervix_facts", ["serial_number", "older", "tool"])):
        result = ansible.doc(module)
        check(result.returncode == 0, "ansible-doc %s: exit code %d\n%s" % (module, result.returncode, result.stdout))
        missing = [word for word in words if word not in result.stdout]
        check(not missing, "ansible-doc %s does not show %s" % (module, missing))
    print("ansible-doc renders both modules")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--collections", "--playbook", "--tool", "--simulator", "--carried", "--release"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    for program in ("ansible-playbook", "ansible-doc"):
        if shutil.which(program) is None:
            print("%s is not installed (scripts/setup.sh installs ansible-core)" % program)
            return 1
    failed = 0
    # The collection comes with the updater's release and says so.
    galaxy = os.path.join(args.collections, "ansible_collections", "mervix", "updater", "galaxy.yml")
    with open(galaxy, encoding="utf-8") as meta:
        versions = [line.split(":", 1)[1].strip() for line in meta if line.startswith("version:")]
    if versions != [args.release]:
        print("FAILED: galaxy.yml names version %s, the release is %s" % (versions, args.release))
        failed += 1
    for case in (three_devices, failing_device, lambda ansible, args, work: documentation(ansible)):
        with tempfile.TemporaryDirectory() as work:
            try:
                case(Ansible(args, work), args, work)
            except (Failure, SimulatorDidNotStart, subprocess.TimeoutExpired) as failure:
                print("FAILED: %s" % failure)
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
