#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: qor488_info
short_description: Read a station's GPIB configuration
description:
  - Returns the station's configuration as C(qor488cfg export) prints it
    (every configured board's working and backup record and every device
    template), and the path of its C(gpib.ini).
  - The same document is set as the fact C(qor488), for reports and for
    C(assert) in playbooks.
version_added: 25.5.0
author: Varnholt
notes:
  - Check mode is supported; the module never changes anything.
extends_documentation_fragment:
  - varnholt.qor488.qor488cfg
  - varnholt.qor488.qor488cfg.selection
seealso:
  - module: varnholt.qor488.qor488_config
  - module: varnholt.qor488.qor488_board
'''

EXAMPLES = r'''
- name: Read the boards
  varnholt.qor488.qor488_info:
    boards_only: true

- name: Every station has board 0 at address 1
  ansible.builtin.assert:
    that:
      - qor488.configuration.boards | selectattr('board', 'equalto', 0)
        | map(attribute='working.PAD') | list == [1]
'''

RETURN = r'''
configuration:
  description: The document of C(qor488cfg export).
  returned: success
  type: dict
  sample:
    schema: 1
    boards:
      - board: 0
        working: {BoardType: "0x1A", PAD: 1, TMO: 3sec}
        backup: null
    devices: []
path:
  description: The station's C(gpib.ini).
  returned: success
  type: str
  sample: /var/lib/Varnholt/Qor-488.2/gpib.ini
ansible_facts:
  description: The same as C(qor488) (C(configuration) and C(path)).
  returned: success
  type: dict
  contains:
    qor488:
      description: C(configuration) and C(path) as above.
      type: dict
      returned: success
rc:
  description: Exit code of the failing command.
  returned: failure
  type: int
  sample: 3
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.varnholt.qor488.plugins.module_utils.qor488cfg import (
    COMMON_OPTIONS, SELECTION_OPTIONS, SELECTION_EXCLUSIVE, Tool, ToolError, export_arguments)


def main():
    options = dict(COMMON_OPTIONS, **SELECTION_OPTIONS)
    module = AnsibleModule(
        argument_spec=options,
        mutually_exclusive=[SELECTION_EXCLUSIVE],
        supports_check_mode=True,
    )
    tool = Tool.of_station(module)
    try:
        facts = dict(
            configuration=tool.document(*export_arguments(module.params['boards_only'],
                                                          module.params['devices_only'])),
            path=tool.ini_path(),
        )
    except ToolError as failure:
        failure.fail(module)
    module.exit_json(changed=False, ansible_facts=dict(qor488=facts), **facts)


if __name__ == '__main__':
    main()
