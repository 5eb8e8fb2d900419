# Writes every task's result on every host as one JSON file when the play
# ends, for the tests that run a playbook and check what each task returned.
# The file is named by MERVIX_TASK_RESULTS.
from __future__ import annotations

import json
import os

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = r"""
name: task_results
type: aggregate
short_description: every task's result as one JSON file
description:
  - "Writes {task name: {host: result}} to the file MERVIX_TASK_RESULTS names."
"""


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "task_results"
    CALLBACK_NEEDS_ENABLED = False

    def __init__(self):
        super().__init__()
        self.results = {}

    def _keep(self, result, **flags):
        entry = dict(result._result)
        entry.update(flags)
        self.results.setdefault(result._task.get_name(), {})[result._host.get_name()] = entry

    def v2_runner_on_ok(self, result):
        self._keep(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._keep(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._keep(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        with open(os.environ["MERVIX_TASK_RESULTS"], "w", encoding="utf-8") as out:
            json.dump(self.results, out)
