#!/usr/bin/python
# The MERVIX devices attached to the managed host, as facts.
from __future__ import annotations

DOCUMENTATION = r"""
---
module: mervix_facts
short_description: Inventory of the MERVIX devices attached to the host
description:
  - Runs C(mervix-update list) on the managed host and sets the fact C(mervix),
    one entry per attached device with its USB port, USB serial number, model,
    hardware number, firmware version and mode, and whether it runs older
    firmware than the installed updater carries.
  - Writes nothing to any device; the devices are only asked for their version.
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
requirements:
  - mervix-updater installed on the managed host
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
"""

EXAMPLES = r"""
- name: Which MERVIX devices are attached
  mervix.updater.mervix_facts:

- name: The hosts with a device that runs older firmware
  ansible.builtin.debug:
    msg: "{{ ansible_facts.mervix.devices | selectattr('older', 'true') | map(attribute='usb_port') | list }}"
"""

RETURN = r"""
ansible_facts:
  description: The fact C(mervix).
  returned: always
  type: dict
  contains:
    mervix:
      description: The attached devices.
      type: dict
      contains:
        exit_code:
          description: The exit code of C(mervix-update list) - 0 listed, 2 no device attached, 4 the device list could not be read.
          type: int
          sample: 0
        devices:
          description: One entry per attached device.
          type: list
          elements: dict
          contains:
            usb_port:
              description: The physical USB port (on Windows its location path).
              type: str
              sample: "1-1.2"
            serial_number:
              description: The USB serial number, null where the system does not tell it.
              type: str
              sample: MX100002
            mode:
              description: C(application), or C(bootloader) for a device waiting without firmware.
              type: str
            port:
              description: The serial port's name.
              type: str
              sample: /dev/ttyACM1
            model:
              description: The model it reported, null when it did not answer.
              type: str
              sample: MERVIX-3G
            hardware:
              description: The hardware number it reported.
              type: int
              sample: 1
            version:
              description: The firmware version it runs, null when it did not answer.
              type: str
              sample: "3.30"
            older:
              description: Whether it runs older firmware than the carried version (an update would write it), or waits in its bootloader.
              type: bool
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.mervix.updater.plugins.module_utils.mervix_tool import (
    listed_devices,
    run_tool,
    tool_path,
)


def main():
    module = AnsibleModule(argument_spec={"tool": {"type": "str", "default": "mervix-update"}},
                           supports_check_mode=True)
    tool = tool_path(module)
    code, events, err = run_tool(module, tool, "list")
    if code not in (0, 2):
        module.fail_json(msg=err.strip() or "mervix-update list ended with exit code %d" % code, exit_code=code)
    devices = listed_devices(events)
    for device in devices:
        device["older"] = device.pop("update_offered") or device["mode"] == "bootloader"
    module.exit_json(changed=False, ansible_facts={"mervix": {"exit_code": code, "devices": devices}})


if __name__ == "__main__":
    main()
