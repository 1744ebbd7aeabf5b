# -*- coding: utf-8 -*-
"""The scratch copy reads gpib.ini only when it is a regular file: a link or
a FIFO planted at its name between the tool's check and the copy is refused,
never followed and never waited on."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import sys

import pytest

from conftest import COLLECTIONS

sys.path.insert(0, COLLECTIONS)
from ansible_collections.varnholt.qor488.plugins.module_utils import qor488cfg  # noqa: E402 pylint: disable=C0413


def plant_link(path, secret):
    os.symlink(secret, path)


def plant_fifo(path, _secret):
    os.mkfifo(path)


@pytest.mark.parametrize('plant, words', [(plant_link, 'could not be opened'), (plant_fifo, 'no regular file')])
def test_planted_names_are_refused(tmp_path, plant, words):
    secret = tmp_path / 'secret'
    secret.write_text('[GPIB0]\nBoardName = secret\n')
    source, target = str(tmp_path / 'gpib.ini'), str(tmp_path / 'copy.ini')
    plant(source, str(secret))
    with pytest.raises(qor488cfg.ToolError, match=words):
        qor488cfg._copy_regular_file(source, target)  # pylint: disable=protected-access
    assert not os.path.exists(target)


def test_regular_file_is_copied_byte_for_byte(tmp_path):
    source, target = tmp_path / 'gpib.ini', tmp_path / 'copy.ini'
    source.write_bytes(b'[GPIB0]\r\nPAD = 1\r\n\xff')
    qor488cfg._copy_regular_file(str(source), str(target))  # pylint: disable=protected-access
    assert target.read_bytes() == source.read_bytes()
