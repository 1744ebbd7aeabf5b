# -*- coding: utf-8 -*-
"""What a task, a lab document or gpib.ini holds cannot make a module do
more than asked: keys never become the tool's options, errors echo a bounded
text, the diff shows no terminal controls, the private copy is bounded and
a misspelled option is Ansible's own error."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import importlib.util
import json
import os

import pytest


def _module_utils():
    # Plain Python, importable without the collection's package tree.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'plugins', 'module_utils',
                        'qor488cfg.py')
    location = importlib.util.spec_from_file_location('qor488cfg_module_utils', path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


qor488cfg = _module_utils()


def only_result(lab, station, tasks, options=()):
    stats, results = lab.play([station], tasks, options)
    return stats[station.name], results[0][station.name]


@pytest.mark.parametrize('key', ['-h', '--dry-run', '--both', 'PAD=1', ''])  # --dry-run=1 once reported ok
def test_a_key_that_is_no_key_is_refused_and_nothing_is_written(local_lab, key):
    station = local_lab.station('keys').init()
    untouched = station.checksum()
    stats, result = only_result(local_lab, station, [{'varnholt.qor488.qor488_board': dict(board=0, keys={key: 1})}])
    assert stats['failures'] == 1 and 'is not a gpib.ini key' in result['msg'], result
    assert station.checksum() == untouched


@pytest.mark.parametrize('timeout', ['inf', 'nan', '-1', '1e300'])
def test_a_timeout_that_is_no_number_of_seconds_fails_plainly(local_lab, timeout):
    station = local_lab.station('timeouts').init()
    stats, result = only_result(local_lab, station, [{'varnholt.qor488.qor488_info': dict(timeout=float(timeout))}])
    assert stats['failures'] == 1 and 'timeout:' in result['msg'] and 'Traceback' not in str(result), result


@pytest.mark.parametrize('module', ['qor488_board', 'qor488_config'])
def test_a_huge_value_is_not_echoed_whole(local_lab, module):
    station = local_lab.station('huge').init()
    number = '9' * (3 * 1024 * 1024)  # within what the tool reads of a document
    options = dict(board=0, keys={'PAD': number}) if module == 'qor488_board' else \
        dict(document={'schema': 1, 'boards': [{'board': 0, 'working': {'PAD': number}}]})
    stats, result = only_result(local_lab, station, [{'varnholt.qor488.' + module: options}])
    assert stats['failures'] == 1, result['msg'][:300]
    # Ansible's own echo of the task's arguments aside, nothing repeats the value whole.
    for field in ('msg', 'stderr'):
        assert len(result.get(field) or '') < 5000, (field, len(result.get(field) or ''))
    assert 'more characters' in result['msg'], result['msg'][:300]


def test_the_diff_escapes_terminal_controls():
    name = 'A\x1b]2;x\x07\x9b2J\x7f'
    shown = qor488cfg.diff({'GPIB0': {'BoardName': 'old'}}, {'GPIB0': {'BoardName': name}}, 'gpib.ini')
    assert shown['after'] == '[GPIB0] BoardName = A\\x1b]2;x\\x07\\x9b2J\\x7f\n', shown
    assert shown['before'] == '[GPIB0] BoardName = old\n'


def test_a_misspelled_option_gets_ansibles_own_message(local_lab):
    station = local_lab.station('typo').init()
    stats, result = only_result(local_lab, station, [{'varnholt.qor488.qor488_config': dict(scr='lab.json')}])
    assert stats['failures'] == 1 and 'Unsupported parameters' in result['msg'] and 'scr' in result['msg'], result


def test_a_refusal_names_the_controllers_file_and_the_place_in_it(local_lab, tmp_path):
    station = local_lab.station('source').init()
    document = tmp_path / 'lab.json'
    document.write_text(json.dumps({'schema': 1, 'boards': [{'board': 0, 'working': {'PAD': 99}}]}))
    stats, result = only_result(local_lab, station, [{'varnholt.qor488.qor488_config': dict(src=str(document))}])
    assert stats['failures'] == 1, result
    assert result['msg'].startswith('%s: boards[0].working' % document) and 'qor488-document-' not in result['msg'], \
        result


def test_the_private_copy_refuses_a_file_larger_than_a_load_accepts(tmp_path):
    source = tmp_path / 'gpib.ini'
    with open(str(source), 'wb') as out:
        out.truncate(qor488cfg.MAX_FILE_SIZE + 1)  # sparse: no disk is used
    with pytest.raises(qor488cfg.ToolError, match='larger than the 64 MiB'):
        qor488cfg._copy_regular_file(str(source), str(tmp_path / 'copy.ini'))  # pylint: disable=protected-access
    assert not (tmp_path / 'copy.ini').exists()


def test_the_size_limit_is_the_librarys():
    key_table = os.environ.get('QOR488_KEY_TABLE')
    if not key_table:
        pytest.skip('no key table given (QOR488_KEY_TABLE)')
    with open(key_table) as table:
        assert json.load(table)['max_file_size'] == qor488cfg.MAX_FILE_SIZE
