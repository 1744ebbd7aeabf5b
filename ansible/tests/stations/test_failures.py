# -*- coding: utf-8 -*-
"""Stations that cannot be configured fail the task clearly: the tool's
message and exit code in the result, never a traceback, nothing written."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

import pytest

from conftest import CONFIGURATION_GROUP

LAB = {'schema': 1, 'boards': [{'board': 0, 'working': {'BoardType': '0x1A', 'PAD': 1}, 'backup': None}]}

EVERY_MODULE = [
    ('varnholt.qor488.qor488_config', dict(document=LAB)),
    ('varnholt.qor488.qor488_board', dict(board=0, keys={'PAD': 1})),
    ('varnholt.qor488.qor488_info', {}),
]


def failure_of(lab, station, module, options, host_vars=None):
    stats, results = lab.play([station], [{module: options}], host_vars=host_vars)
    assert stats[station.name]['failures'] == 1
    result = results[0][station.name]
    assert not result.get('changed') and 'Traceback' not in str(result)
    return result


@pytest.mark.parametrize('module, options', EVERY_MODULE)
def test_lock_held_past_timeout(local_lab, lock_holder, module, options):
    station = local_lab.station('busy').init()
    untouched = station.checksum()
    lock_holder(station)
    result = failure_of(local_lab, station, module, dict(options, timeout=0.2))
    assert result['rc'] == 4 and 'lock' in result['msg'], result
    assert station.checksum() == untouched


@pytest.mark.parametrize('module, options', EVERY_MODULE)
def test_tool_missing(lab, module, options):
    station = lab.station('bare').init()
    result = failure_of(lab, station, module, options,
                        {'bare': dict(station_env=station.environment(tool_on_path=False))})
    assert result['rc'] == 127
    assert 'qor488cfg' in result['msg'] and 'not found' in result['msg'], result


def test_named_executable_missing(local_lab):
    station = local_lab.station('bench').init()
    result = failure_of(local_lab, station, 'varnholt.qor488.qor488_info', dict(executable='/nonexistent/qor488cfg'))
    assert result['rc'] == 127 and '/nonexistent/qor488cfg' in result['msg'], result


def shared_station(lab):
    """A station set up for the configuration group, reachable by other accounts; and its checksum."""
    station = lab.station('shared')
    station.tool('init', '--group', CONFIGURATION_GROUP)
    station.open_to_others()
    return station, station.checksum()


@pytest.mark.parametrize('module, options', EVERY_MODULE[:2])
def test_outsider_cannot_commit(local_lab, outsider, module, options):
    station, untouched = shared_station(local_lab)
    result = failure_of(local_lab, station, module, options, {'shared': outsider})
    assert result['rc'] == 4 and 'commit' in result['msg'], result
    assert station.checksum() == untouched


@pytest.mark.parametrize('module, options', EVERY_MODULE[:2])
def test_outsider_in_check_mode_is_told_it_cannot_commit(local_lab, outsider, module, options):
    station, untouched = shared_station(local_lab)
    stats, results = local_lab.play([station], [{module: options}], ['--check'], host_vars={'shared': outsider})
    result = results[0]['shared']
    assert stats['shared']['failures'] == 1 and not result.get('changed'), result
    assert 'may not' in result['msg'] and 'commit' in result['msg'] and result['rc'] == 4, result
    assert station.checksum() == untouched


def test_hand_edited_station_in_check_mode_names_its_own_file(local_lab):
    station = local_lab.station('edited').init()
    station.tool('set', 'board', '0', 'BoardType=0x1A')
    with open(station.ini, 'ab') as ini:
        ini.write(b'not a key\r\n')
    stats, results = local_lab.play([station], [{'varnholt.qor488.qor488_board': dict(board=0, keys={'PAD': 3})}],
                                    ['--check'])
    result = results[0]['edited']
    assert stats['edited']['failures'] == 1, result
    assert station.ini in result['msg'] and 'qor488-scratch-' not in str(result), result
    task = {'varnholt.qor488.qor488_board': dict(board=0, keys={'PAD': 3}, force=True)}
    forced = local_lab.play([station], [task])
    assert forced[0]['edited']['failures'] == 0 and forced[0]['edited']['changed'] == 1, forced
    assert station.export()['boards'][0]['working']['PAD'] == 3


def test_a_lab_document_commits_over_a_hand_edit_only_with_force(local_lab):
    station = local_lab.station('edited').init()
    with open(station.ini, 'ab') as ini:
        ini.write(b'not a key\r\n')
    refused = failure_of(local_lab, station, 'varnholt.qor488.qor488_config', dict(document=LAB))
    assert station.ini in refused['msg'] and '--force' in refused['msg'], refused
    stats, _results = local_lab.play([station], [{'varnholt.qor488.qor488_config': dict(document=LAB, force=True)}])
    assert stats['edited']['failures'] == 0 and stats['edited']['changed'] == 1
    assert station.export()['boards'][0]['working']['PAD'] == 1


@pytest.mark.parametrize('module, options', EVERY_MODULE)
def test_folder_never_initialised(local_lab, module, options):
    station = local_lab.station('new')
    result = failure_of(local_lab, station, module, options)
    assert result['rc'] == 3 and 'init' in result['msg'], result
    assert not os.path.exists(station.programdata)


@pytest.mark.parametrize('document, words', [
    ({'schema': 1, 'boards': [{'board': 0, 'working': {'PAD': 99}}]}, ['lab.json', 'PAD', '99']),
    ({'schema': 1, 'boards': 'none'}, ['lab.json', 'boards']),
])
def test_refused_document_names_its_file_and_place(local_lab, document, words):
    station = local_lab.station('bench').init()
    untouched = station.checksum()
    path = os.path.join(local_lab.folder, 'lab.json')
    with open(path, 'w') as out:
        json.dump(document, out)
    result = failure_of(local_lab, station, 'varnholt.qor488.qor488_config', dict(src=path))
    assert result['rc'] == 5 and all(word in result['msg'] for word in words), result
    assert station.checksum() == untouched


@pytest.mark.parametrize('content, options, words', [
    (None, dict(src='missing.json'), ['missing.json']),
    ('{"schema": 1,', dict(src='{path}'), ['JSON']),
    ('[]', dict(src='{path}'), ['object']),
    ('{}', dict(src='{path}', document=LAB), ['either']),
    (None, {}, ['document', 'src']),
    (None, dict(document=LAB, boards_only=True, devices_only=True), ['mutually exclusive']),
    (None, dict(document={'schema': 1, 'devices': []}, boards_only=True), ['boards_only']),
])
def test_document_option_mistakes(local_lab, content, options, words):
    station = local_lab.station('bench').init()
    path = os.path.join(local_lab.folder, 'given.json')
    if content is not None:
        with open(path, 'w') as out:
            out.write(content)
    options = dict((key, value.format(path=path) if isinstance(value, str) else value)
                   for key, value in options.items())
    result = failure_of(local_lab, station, 'varnholt.qor488.qor488_config', options)
    assert all(word in result['msg'] for word in words), result


def test_yaml_booleans_in_a_document_become_file_words(local_lab):
    station = local_lab.station('bench').init()
    document = {'schema': 1, 'boards': [{'board': 0, 'working': {'BoardType': '0x1A', 'AUTOPOLL': False},
                                         'backup': None}],
                'devices': [{'device': 1, 'keys': {'EOT': False}}]}
    stats, _results = local_lab.play([station], [{'varnholt.qor488.qor488_config': dict(document=document)}])
    assert stats['bench']['changed'] == 1 and stats['bench']['failures'] == 0
    exported = station.export()
    assert exported['boards'][0]['working']['AUTOPOLL'] == 'No'
    assert exported['devices'][0]['keys']['EOT'] == 'No'


def test_devices_only_leaves_boards(local_lab):
    station = local_lab.station('bench').init()
    station.tool('set', 'board', '4', 'BoardType=0x1A', '--both')
    document = {'schema': 1, 'boards': [], 'devices': [{'device': 1, 'keys': {'PAD': 9}}]}
    stats, _results = local_lab.play([station], [{'varnholt.qor488.qor488_config': dict(
        document=document, devices_only=True)}])
    assert stats['bench']['changed'] == 1
    exported = station.export()
    assert [board['board'] for board in exported['boards']] == [4]
    assert exported['devices'][0]['keys']['PAD'] == 9
