#!/usr/bin/python
# Updates the MERVIX devices attached to the managed host with mervix-update.
from __future__ import annotations

DOCUMENTATION = r"""
---
module: mervix_update
short_description: Update the firmware of the MERVIX devices attached to the host
description:
  - Runs C(mervix-update update --all) on the managed host. Every attached MERVIX
    device is brought to the firmware version the installed updater carries, and a
    device waiting in its bootloader is repaired.
  - Reports each device by its USB port and USB serial number, with its version
    before and after and how its update ended.
  - The task is C(changed) only when the flash of a device was written, so a second
    run against devices that already run the carried version changes nothing.
  - The task C(failed) follows the meaning of the updater's exit code for a rollout
    (see C(outcome)) - C(done) succeeds; C(retry-later) and C(needs-a-person) fail,
    so that the host lands in Ansible's retry list.
  - In check mode nothing is written. Each device is only asked for its version and
    the result says which devices would be updated or repaired.
version_added: "1.0.0"
author:
  - MERVIX Updater developers (@mervix)
options:
  tool:
    description:
      - The updater's command-line tool, a path or a name looked up on the host's
        C(PATH).
    type: str
    default: mervix-update
notes:
  - The user the task runs as must be allowed to open the devices' serial ports
    (root, or a member of the C(dialout) group on Linux).
  - Devices must stay plugged in and powered while they are written.
requirements:
  - mervix-updater installed on the managed host
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: Bring the attached MERVIX devices to the carried firmware
  mervix.updater.mervix_update:
  register: mervix

- name: Say which devices were written
  ansible.builtin.debug:
    msg: "{{ item.usb_port }} ({{ item.serial_number }}): {{ item.version_before }} -> {{ item.version_after }}, {{ item.end }}"
  loop: "{{ mervix.devices }}"

- name: A host that should try again later does not stop the play
  mervix.updater.mervix_update:
  register: mervix
  failed_when: mervix.outcome == 'needs-a-person'
"""

RETURN = r"""
devices:
  description: One entry for each device the run concerned, in the order of their USB ports.
  returned: always
  type: list
  elements: dict
  contains:
    usb_port:
      description: The physical USB port (on Windows its location path); the same from one run to the next.
      type: str
      sample: "1-1.2"
    serial_number:
      description: The USB serial number, where the system tells it; null otherwise.
      type: str
      sample: MX100002
    model:
      description: The model the device reported, null when it did not answer.
      type: str
      sample: MERVIX-3G
    version_before:
      description: The firmware version the device ran before, null when it waited in its bootloader or did not answer.
      type: str
      sample: "3.30"
    version_after:
      description: The version it runs now (in check mode, the version it runs), null when it waits in its bootloader.
      type: str
      sample: "3.33"
    written:
      description: Whether its flash was written (in check mode, whether it would be).
      type: bool
    end:
      description: >-
        How its update ended, by the updater's end names (C(updated), C(up-to-date),
        C(block-not-acknowledged), ...); in check mode C(would-update), C(would-repair),
        C(up-to-date) or the state that keeps it from being updated.
      type: str
      sample: updated
    exit_code:
      description: >-
        The exit code of its update; in check mode null, or the exit code of the status
        query of a device that did not answer the list.
      type: int
      sample: 0
exit_code:
  description: The updater's exit code for the whole run (in check mode, the list's).
  returned: always
  type: int
  sample: 0
outcome:
  description: What the exit code means for a rollout - C(done), C(retry-later) or C(needs-a-person).
  returned: always
  type: str
  sample: done
end:
  description: The end name of the whole run, such as C(all-updated) or C(not-all-updated).
  returned: always
  type: str
  sample: all-updated
msg:
  description: The updater's closing sentence.
  returned: always
  type: str
  sample: All 3 devices run v3.33.
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.mervix.updater.plugins.module_utils.mervix_tool import (
    WRITING_PHASES,
    listed_devices,
    outcome_of,
    run_end,
    run_tool,
    tool_path,
)


def device_entry(listed):
    return {
        "usb_port": listed["usb_port"],
        "serial_number": listed["serial_number"],
        "model": listed["model"],
        "version_before": listed["version"],
        "version_after": listed["version"],
        "written": False,
        "end": None,
        "exit_code": None,
    }


def planned(module, tool, listed):
    """Check mode: what the update would do to one listed device. The list
    asked the device for its version without writing; a device that did not
    answer is asked once more for its state."""
    entry = device_entry(listed)
    if listed["mode"] == "bootloader":
        entry.update(written=True, end="would-repair")
    elif listed["version"] is not None:
        entry.update(written=listed["update_offered"],
                     end="would-update" if listed["update_offered"] else "up-to-date")
    else:
        code, events, _ = run_tool(module, tool, "status", "--device", listed["usb_port"])
        statuses = [event for event in events if event.get("event") == "status"]
        entry["end"] = statuses[-1].get("state") if statuses else run_end(events).get("end")
        entry["exit_code"] = code
    return entry


def updated(events, before, after):
    """The devices of an "update --all" run: the list before gives their serial
    numbers, the run their ends, the list after the versions they run now."""
    entries = {device["usb_port"]: device_entry(device) for device in before}
    for event in events:
        port = event.get("usb_port")
        if port is None:
            continue
        entry = entries.setdefault(port, device_entry({"usb_port": port, "serial_number": None, "model": None,
                                                       "version": None}))
        kind = event.get("event")
        if kind == "status" and "version" in event and not entry["written"] and entry["end"] is None:
            entry["version_before"] = event["version"]
            entry["model"] = event.get("model", entry["model"])
        elif kind == "phase" and event.get("phase") in WRITING_PHASES:
            entry["written"] = True
        elif kind == "summary":
            entry["end"] = event.get("end")
            entry["exit_code"] = event.get("exit_code")
    now = {device["usb_port"]: device for device in after}
    for port, entry in entries.items():
        device = now.get(port)
        entry["version_after"] = device["version"] if device else None
        if device and device["model"]:
            entry["model"] = device["model"]
    return [entries[port] for port in sorted(entries)]


def main():
    module = AnsibleModule(argument_spec={"tool": {"type": "str", "default": "mervix-update"}},
                           supports_check_mode=True)
    tool = tool_path(module)
    list_code, list_events, list_err = run_tool(module, tool, "list")
    before = listed_devices(list_events)

    if module.check_mode:
        devices = [planned(module, tool, device) for device in sorted(before, key=lambda d: d["usb_port"])]
        end = run_end(list_events)
        outcome = outcome_of(list_code)
        module.exit_json(changed=any(device["written"] for device in devices), devices=devices,
                         exit_code=list_code, outcome=outcome, end=end.get("end", ""),
                         msg=end.get("message") or list_err.strip() or
                         "%d of %d devices would be written." % (
                             sum(device["written"] for device in devices), len(devices)),
                         failed=outcome != "done")

    code, events, err = run_tool(module, tool, "update", "--all")
    _, after_events, _ = run_tool(module, tool, "list")
    devices = updated(events, before, listed_devices(after_events))
    end = run_end(events)
    outcome = outcome_of(code)
    module.exit_json(changed=any(device["written"] for device in devices), devices=devices, exit_code=code,
                     outcome=outcome, end=end.get("end", ""), msg=end.get("message") or err.strip(),
                     failed=outcome != "done")


if __name__ == "__main__":
    main()
