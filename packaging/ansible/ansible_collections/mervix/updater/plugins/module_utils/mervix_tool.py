# Running mervix-update on the managed host and reading its JSON lines, for
# the collection's modules.
from __future__ import annotations

import json

# What an exit code of "update --all" means for a rollout, as docs/fleet.md
# defines it: the machine is done, should try again later, or needs a person.
DONE_CODES = (0, 5)
RETRY_LATER_CODES = (2, 4, 6, 7, 13)
# 128 + a signal's number: stopped, by a shutdown or a time limit.
STOPPED_BY_SIGNAL = range(129, 193)

# The phases in which the device's flash is erased or written.
WRITING_PHASES = ("erasing", "writing")


def outcome_of(exit_code):
    """done, retry-later or needs-a-person."""
    if exit_code in DONE_CODES:
        return "done"
    if exit_code in RETRY_LATER_CODES or exit_code in STOPPED_BY_SIGNAL:
        return "retry-later"
    return "needs-a-person"


def json_lines(text):
    """The JSON objects of the tool's output, one a line; a line that is no
    JSON object (none should be) is skipped rather than trusted."""
    events = []
    for line in text.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if isinstance(event, dict):
            events.append(event)
    return events


def tool_path(module):
    """The tool the task names: a path as it stands, a name from the host's
    PATH."""
    tool = module.params["tool"]
    if "/" in tool or "\\" in tool:
        return tool
    return module.get_bin_path(tool, required=True)


def run_tool(module, tool, *arguments):
    """Runs the tool with --json; its exit code, its events and its standard
    error."""
    code, out, err = module.run_command([tool, "--json"] + list(arguments))
    return code, json_lines(out), err


def run_end(events):
    """The run's own end line (not one device's): the last end without a
    usb_port."""
    ends = [event for event in events if event.get("event") == "end" and "usb_port" not in event]
    return ends[-1] if ends else {}


def listed_devices(events):
    """The device lines of "list", as the inventory gives them."""
    devices = []
    for event in events:
        if event.get("event") != "device":
            continue
        devices.append({
            "usb_port": event.get("usb_port", ""),
            "serial_number": event.get("serial_number"),
            "mode": event.get("mode"),
            "port": event.get("port"),
            "model": event.get("model"),
            "hardware": event.get("hardware"),
            "version": event.get("version"),
            "update_offered": bool(event.get("update_offered")),
        })
    return devices
