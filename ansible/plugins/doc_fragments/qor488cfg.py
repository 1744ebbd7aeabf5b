# -*- coding: utf-8 -*-
"""Options and notes every module of the collection shares."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment:
    """The tool's options, what the changing modules share, and the choice between boards and devices."""

    DOCUMENTATION = r'''
options:
  timeout:
    description:
      - Seconds to wait for the configuration lock (C(qor488cfg --timeout));
        the tool's own default when unset.
    type: float
  executable:
    description:
      - Path of C(qor488cfg) on the station; found on C(PATH) when unset.
    type: path
notes:
  - Works on POSIX stations, through the installed C(qor488cfg) alone.
  - The station's configuration folder is the one C(qor488cfg) uses there;
    set C(PROGRAMDATA) with the C(environment) keyword to choose another.
'''

    CHANGE = r'''
options:
  force:
    description:
      - Commit even over a hand-edited C(gpib.ini) (the tool's C(--force)),
        which the tool otherwise refuses to overwrite.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

    SELECTION = r'''
options:
  boards_only:
    description:
      - Only the boards, leaving the device templates alone, like
        C(qor488cfg export --boards).
    type: bool
    default: false
  devices_only:
    description:
      - Only the device templates, leaving the boards alone, like
        C(qor488cfg export --devices).
    type: bool
    default: false
'''
