# -*- coding: utf-8 -*-
"""Prints a run as one JSON record: every task's result per host, and the stats.

ansible-core ships no machine-readable stdout callback, and the tests
judge a run by its results rather than by the human summary.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
name: record
type: stdout
short_description: one JSON record of the run, for the collection's tests
description:
  - Every task's result per host, then the per-host stats.
'''

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    """Collects results and prints them at the end."""

    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'stdout'
    CALLBACK_NAME = 'record'

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.tasks.append(dict(name=task.get_name(), hosts={}))

    def _record(self, result, **marks):
        outcome = dict(result._result)  # pylint: disable=protected-access
        outcome.update(marks)
        self.tasks[-1]['hosts'][result._host.get_name()] = outcome  # pylint: disable=protected-access

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        summary = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        self._display.display(json.dumps(dict(tasks=self.tasks, stats=summary), default=str))
