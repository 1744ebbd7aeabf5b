# -*- coding: utf-8 -*-
"""Reads qor488_config's src on the controller and sends its content along.

The lab document lives beside the playbook; the station only ever sees the
parsed document, so a station needs no copy of the controller's files.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

from ansible.errors import AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase
from ansible_collections.varnholt.qor488.plugins.module_utils.qor488cfg import CONFIG_OPTIONS, SELECTION_EXCLUSIVE


class DocumentError(Exception):
    """The task's document options cannot give a lab document."""


class ActionModule(ActionBase):
    """Turns src into document, then runs the module on the station."""

    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        # Ansible's own messages (Unsupported parameters, a wrong type) come
        # before src is read; the module checks the same options again.
        self.validate_argument_spec(argument_spec=CONFIG_OPTIONS, mutually_exclusive=[SELECTION_EXCLUSIVE])
        module_args = dict(self._task.args)
        source = module_args.get('src')
        try:
            if source is not None:
                if module_args.get('document') is not None:
                    raise DocumentError('give either document or src, not both')
                module_args['document'] = self._read_document(source)
            elif module_args.get('document') is None:
                raise DocumentError('give the lab document as document (data) or src (a file on the controller)')
        except DocumentError as failure:
            # A plain failure: the cause is the task's, so no traceback goes with it.
            result.update(failed=True, msg=str(failure))
            return result
        result.update(self._execute_module(module_name='varnholt.qor488.qor488_config',
                                           module_args=module_args, task_vars=task_vars))
        return result

    def _read_document(self, source):
        try:
            path = self._find_needle('files', source)
            real = self._loader.get_real_file(path, decrypt=True)
            try:
                with open(real, 'rb') as document_file:
                    text = to_text(document_file.read(), errors='surrogate_or_strict')
            finally:
                self._loader.cleanup_tmp_file(real)
        except (AnsibleError, OSError, UnicodeError) as failure:
            raise DocumentError('src: %s cannot be read: %s' % (source, to_text(failure)))
        try:
            document = json.loads(text)
        except ValueError as failure:
            raise DocumentError('src: %s is no JSON document: %s' % (path, to_text(failure)))
        if not isinstance(document, dict):
            raise DocumentError('src: %s holds no JSON object (an export document is one)' % path)
        return document
