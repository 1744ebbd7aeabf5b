#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qor488_config
short_description: Make a station's GPIB configuration equal to a lab document
description:
  - Applies a document in the format of C(qor488cfg export) to the station's
    C(gpib.ini) with the installed C(qor488cfg apply), in one lock and one
    commit.
  - The task reports C(changed) only when the station differed
    (C(qor488cfg apply --check) exit code 6); a station that already matches
    is left byte for byte as it was.
  - In check mode nothing is written. In diff mode the diff lists only the
    sections and keys that change, before and after; in check mode the
    "after" comes from applying the document to a private copy of the
    station's C(gpib.ini).
version_added: 25.5.0
author: Varnholt
options:
  document:
    description:
      - The lab document as data (C(schema), C(boards), C(devices)), as
        C(qor488cfg export) prints it.
      - With a C(boards) list the station's configured boards become exactly
        the listed ones; without it the boards are left alone.
      - YAML's true and false in a record become C(Yes) and C(No), the
        file's words.
      - Exactly one of document and src is required.
    type: dict
  src:
    description:
      - A JSON file on the controller holding the lab document, looked up
        like the C(copy) module's C(src) (the role's or playbook's C(files)
        folder first). A refusal names this file and the place in it.
    type: path
extends_documentation_fragment:
  - varnholt.qor488.qor488cfg
  - varnholt.qor488.qor488cfg.change
  - varnholt.qor488.qor488cfg.selection
seealso:
  - module: varnholt.qor488.qor488_board
  - module: varnholt.qor488.qor488_info
'''

EXAMPLES = r'''
- name: Make every station like the reference station
  varnholt.qor488.qor488_config:
    src: lab.json

- name: Only the boards of an inline document, waiting up to 10 s for the lock
  varnholt.qor488.qor488_config:
    boards_only: true
    timeout: 10
    document:
      schema: 1
      boards:
        - board: 0
          working: {BoardType: "0x1A", BoardName: PCI-GPIB, PAD: 1, TMO: 3sec}
          backup: null
'''

RETURN = r'''
changes:
  description: Every key that changed (or would change), with its section
    and its values before and after; null where the section had or has no
    board.
  returned: always
  type: list
  elements: dict
  sample:
    - {section: GPIB0, key: PAD, before: 0, after: 1}
messages:
  description: What C(qor488cfg apply) said it changed, one line each.
  returned: always
  type: list
  elements: str
  sample:
    - "changed: [BACKUPGPIB0] and [GPIB0]"
rc:
  description: Exit code of the failing command of the tool (0 on success,
    where C(changed) tells whether the station differed).
  returned: always
  type: int
  sample: 0
error:
  description: The tool's error name (C(library), C(refused), ...) when it failed.
  returned: failure
  type: str
  sample: library
status:
  description: The library's status code behind a failure, or null.
  returned: failure
  type: int
  sample: -50560
'''

import json
import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnholt.qor488.plugins.module_utils.qor488cfg import (
    CONFIG_OPTIONS, EXIT_WOULD_CHANGE, SELECTION_EXCLUSIVE, Scratch, Tool, ToolError, changes, check_commit,
    diff, export_arguments, snapshot, with_file_words)


def selected_document(module):
    document = with_file_words(module.params['document'])
    if module.params['boards_only']:
        if 'boards' not in document:
            module.fail_json(msg='boards_only: the document lists no boards')
        document.pop('devices', None)
    if module.params['devices_only']:
        if 'devices' not in document:
            module.fail_json(msg='devices_only: the document lists no devices')
        document.pop('boards', None)
    return document


def apply_command(tool, document_file, check, force=False):
    """Runs apply; returns (rc, the lines it printed)."""
    arguments = ['apply'] + (['--check'] if check else []) + (['--force'] if force else []) + ['--', document_file]
    rc, out = tool.run(*arguments, accept=(0, EXIT_WOULD_CHANGE))
    return rc, [line for line in out.splitlines() if line.strip()]


def run(module, tool, document_file):
    params = module.params
    export = export_arguments(params['boards_only'], params['devices_only'])
    before = snapshot(tool.document(*export))
    rc, messages = apply_command(tool, document_file, check=True)
    changed = rc == EXIT_WOULD_CHANGE
    after = before
    if changed and not module.check_mode:
        _rc, messages = apply_command(tool, document_file, check=False, force=params['force'])
        after = snapshot(tool.document(*export))
    elif changed:
        check_commit(tool)
        with Scratch(tool) as scratch:
            apply_command(scratch, document_file, check=False, force=params['force'])
            after = snapshot(scratch.document(*export))
    result = dict(changed=changed, rc=0, messages=messages, changes=changes(before, after))
    if module._diff:  # pylint: disable=protected-access
        result['diff'] = diff(before, after, tool.ini_path())
    return result


def main():
    module = AnsibleModule(
        argument_spec=CONFIG_OPTIONS,
        mutually_exclusive=[SELECTION_EXCLUSIVE],
        supports_check_mode=True,
    )
    if module.params['document'] is None:
        # The action plugin reads src on the controller and passes its content.
        module.fail_json(msg='give the lab document as document (data) or src (a file on the controller)')
    tool = Tool.of_station(module)
    folder = tempfile.mkdtemp(prefix='qor488-document-')
    # The tool names this file in its refusals; they name the source instead.
    source = module.params['src'] or 'document'
    document_file = os.path.join(folder, os.path.basename(source) or 'document.json')
    try:
        with open(document_file, 'w') as out:
            json.dump(selected_document(module), out)
        module.exit_json(**run(module, tool, document_file))
    except ToolError as failure:
        failure.naming(document_file, source).fail(module, changed=False)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()
