#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qor488_board
short_description: Set the keys of one GPIB board, or remove the board
description:
  - Changes one board's C([GPIBn]) section (and with backup its
    C([BACKUPGPIBn]) twin) with the installed C(qor488cfg set board), or
    resets both to no board with C(qor488cfg remove board).
  - The change is tried first on a private copy of the station's
    C(gpib.ini); the station is written only when the board would read
    differently afterwards, so the task reports C(changed) only then and a
    second run leaves the file as it was.
  - A value the tool refuses fails the task with the tool's message, which
    names the key and the values it accepts; nothing is written.
  - In check mode nothing is written. In diff mode the diff lists only the
    keys that change, before and after.
version_added: 25.5.0
author: Varnholt
options:
  board:
    description:
      - The board number.
    type: int
    required: true
  keys:
    description:
      - 'Keys and values as C(gpib.ini) writes them, for example
        C({PAD: 1, TMO: 3sec, BoardType: "0x1A"}).'
      - YAML's true and false become C(Yes) and C(No), the file's words.
      - Required with state=present; not allowed with state=absent.
      - A key is letters, digits, C(_), C(.) and C(-), starting with a
        letter; anything else (an option such as C(-h)) is refused.
    type: dict
  backup:
    description:
      - Also write the keys to the board's backup section
        (C(qor488cfg set board N --both)).
    type: bool
    default: false
  state:
    description:
      - C(present) sets the keys; C(absent) resets the board and its backup
        to no board.
    type: str
    choices: [present, absent]
    default: present
extends_documentation_fragment:
  - varnholt.qor488.qor488cfg
  - varnholt.qor488.qor488cfg.change
seealso:
  - module: varnholt.qor488.qor488_config
  - module: varnholt.qor488.qor488_info
'''

EXAMPLES = r'''
- name: Board 0 is a PCI-GPIB at address 1, its backup alike
  varnholt.qor488.qor488_board:
    board: 0
    keys: {BoardType: "0x1A", BoardName: PCI-GPIB, PAD: 1, TMO: 3sec}
    backup: true

- name: No board 9 on this station
  varnholt.qor488.qor488_board:
    board: 9
    state: absent
'''

RETURN = r'''
changes:
  description: Every key of the board's sections that changed (or would
    change), with its values before and after; null where the section had
    or has no board.
  returned: always
  type: list
  elements: dict
  sample:
    - {section: GPIB0, key: TMO, before: 10sec, after: 3sec}
rc:
  description: Exit code of the tool; on failure the failing command's.
  returned: always
  type: int
  sample: 0
error:
  description: The tool's error name (C(refused), C(usage), ...) when it failed.
  returned: failure
  type: str
  sample: refused
status:
  description: The library's status code behind a failure, or null.
  returned: failure
  type: int
  sample: -50560
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnholt.qor488.plugins.module_utils.qor488cfg import (
    COMMON_OPTIONS, FORCE_OPTION, KEY_PATTERN, MAX_ECHO, Scratch, Tool, ToolError, board_sections, bounded, changes,
    check_commit, diff, file_text, snapshot)


def board_snapshot(tool, board):
    """The board's working and backup sections as the library reads them.

    The export lists configured boards only; a board that is not (yet) one
    still has a working section whose keys a change may touch, which the
    full listing shows.
    """
    names = board_sections(board)
    sections = snapshot(tool.document('export', '--boards'))
    found = dict((name, sections[name]) for name in names if name in sections)
    if names[0] not in found:
        for entry in tool.document('list', '--all')['boards']:
            if entry['board'] == board:
                found[names[0]] = entry['keys']
    return found


def command(params):
    board = str(params['board'])
    force = ['--force'] if params['force'] else []
    if params['state'] == 'absent':
        return ['remove', 'board', board] + force
    assignments = ['%s=%s' % (key, file_text(value)) for key, value in params['keys'].items()]
    # After --, no assignment can be taken for an option of the tool.
    return ['set', 'board', board] + (['--both'] if params['backup'] else []) + force + ['--'] + assignments


def run(module, tool):
    params = module.params
    arguments = command(params)
    before = board_snapshot(tool, params['board'])
    with Scratch(tool) as scratch:
        scratch.run(*arguments)
        after = board_snapshot(scratch, params['board'])
    changed = after != before
    if changed and module.check_mode:
        check_commit(tool)
    if changed and not module.check_mode:
        tool.run(*arguments)
        after = board_snapshot(tool, params['board'])
        changed = after != before
    result = dict(changed=changed, rc=0, changes=changes(before, after))
    if module._diff:  # pylint: disable=protected-access
        result['diff'] = diff(before, after, tool.ini_path())
    return result


def main():
    options = dict(
        board=dict(type='int', required=True),
        keys=dict(type='dict', no_log=False),
        backup=dict(type='bool', default=False),
        state=dict(type='str', default='present', choices=['present', 'absent']),
    )
    options.update(COMMON_OPTIONS)
    options.update(FORCE_OPTION)
    module = AnsibleModule(argument_spec=options, supports_check_mode=True,
                           required_if=[('state', 'present', ['keys'])])
    params = module.params
    if params['state'] == 'present' and not params['keys']:
        module.fail_json(msg='keys: give at least one key to set on board %d' % params['board'])
    if params['state'] == 'absent' and params['keys']:
        module.fail_json(msg='keys: a board being removed takes no keys')
    for key, value in (params['keys'] or {}).items():
        if not KEY_PATTERN.match(key):
            module.fail_json(msg='keys: %r is not a gpib.ini key (letters, digits, _, . and -, starting with a '
                             'letter)' % bounded(key))
        # A value this long is no value of any key, and as an argument of
        # the tool it would exceed what a command line holds.
        if len('%s' % (file_text(value),)) > MAX_ECHO:
            module.fail_json(msg='keys: the value of %s is %d characters long, longer than any gpib.ini value: %s'
                             % (key, len('%s' % (value,)), bounded('%s' % (value,))))
    tool = Tool.of_station(module)
    try:
        module.exit_json(**run(module, tool))
    except ToolError as failure:
        failure.fail(module, changed=False)


if __name__ == '__main__':
    main()
