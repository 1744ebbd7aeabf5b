# -*- coding: utf-8 -*-
"""One board's keys: changed only when the board reads differently, nothing
written in check mode, refusals in the tool's words."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

BOARD_0 = dict(BoardType='0x1A', BoardName='PCI-GPIB', PAD=1, TMO='3sec')


def board_task(**options):
    return [{'varnholt.qor488.qor488_board': options}]


def only(results):
    """The one station's result of the one task."""
    (task,) = results
    (result,) = task.values()
    return result


@pytest.fixture
def station(local_lab):
    return local_lab.station('bench').init()


def test_set_check_then_set_then_nothing(local_lab, station):
    untouched = station.checksum()
    result = only(local_lab.play([station], board_task(board=0, keys=BOARD_0, backup=True),
                                 ['--check', '--diff'])[1])
    assert result['changed'] and station.checksum() == untouched
    assert '[GPIB0] PAD = 1' in result['diff']['after']
    assert '[GPIB0] PAD = 0' in result['diff']['before']
    # Keys that keep their value stay out of the diff.
    assert '[GPIB0] AUTOPOLL' not in result['diff']['after']

    result = only(local_lab.play([station], board_task(board=0, keys=BOARD_0, backup=True))[1])
    assert result['changed']
    board = station.export()['boards'][0]
    assert board['working']['TMO'] == board['backup']['TMO'] == '3sec'
    written = station.checksum()

    result = only(local_lab.play([station], board_task(board=0, keys=BOARD_0, backup=True))[1])
    assert not result['changed'] and result['changes'] == []
    assert station.checksum() == written


def test_working_only_leaves_backup(local_lab, station):
    station.tool('set', 'board', '0', 'BoardType=0x1A', 'PAD=1', '--both')
    result = only(local_lab.play([station], board_task(board=0, keys=dict(PAD=2)), ['--diff'])[1])
    assert [(change['section'], change['key']) for change in result['changes']] == [('GPIB0', 'PAD')]
    board = station.export()['boards'][0]
    assert (board['working']['PAD'], board['backup']['PAD']) == (2, 1)


def test_yaml_booleans_become_file_words(local_lab, station):
    station.tool('set', 'board', '0', 'BoardType=0x1A')
    only(local_lab.play([station], board_task(board=0, keys=dict(AUTOPOLL=False, SC=True)))[1])
    working = station.export()['boards'][0]['working']
    assert (working['AUTOPOLL'], working['SC']) == ('No', 'Yes')


def test_absent_removes_then_reports_ok(local_lab, station):
    station.tool('set', 'board', '3', 'BoardType=0x1A', 'PAD=5', '--both')
    untouched = station.checksum()
    result = only(local_lab.play([station], board_task(board=3, state='absent'), ['--check', '--diff'])[1])
    assert result['changed'] and station.checksum() == untouched
    assert '[BACKUPGPIB3] not configured' in result['diff']['after']

    assert only(local_lab.play([station], board_task(board=3, state='absent'))[1])['changed']
    assert station.export()['boards'] == []
    removed = station.checksum()
    assert not only(local_lab.play([station], board_task(board=3, state='absent'))[1])['changed']
    assert station.checksum() == removed


@pytest.mark.parametrize('options, rc, words', [
    (dict(board=0, keys=dict(TMO='10SEC')), 5, ['TMO', '10SEC', '3sec']),
    (dict(board=0, keys=dict(PAD=31)), 5, ['PAD', '31', '30']),
    (dict(board=0, keys=dict(NoSuchKey=1)), 5, ['NoSuchKey']),
    (dict(board=100, keys=dict(PAD=1)), 2, ['100', '99']),
    (dict(board=100, state='absent'), 2, ['100', '99']),
])
def test_refusal_fails_in_tools_words_and_writes_nothing(local_lab, station, options, rc, words):
    untouched = station.checksum()
    result = only(local_lab.play([station], board_task(**options))[1])
    assert result['failed'] and not result['changed']
    assert result['rc'] == rc
    assert all(word in result['msg'] for word in words), result['msg']
    assert 'Traceback' not in str(result)
    assert station.checksum() == untouched


@pytest.mark.parametrize('options, words', [
    (dict(board=0), ['keys']),
    (dict(board=0, keys=dict(PAD=1), state='absent'), ['keys', 'removed']),
    (dict(board=0, keys=dict(PAD=1), timeout=-1), ['timeout', 'negative']),
])
def test_contradictory_options_fail_before_the_tool_runs(local_lab, station, options, words):
    result = only(local_lab.play([station], board_task(**options))[1])
    assert result['failed'] and all(word in result['msg'] for word in words), result['msg']
