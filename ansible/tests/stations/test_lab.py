# -*- coding: utf-8 -*-
"""Three stations made alike by one task, over the local connection and ssh."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

import pytest
import yaml

REFERENCE_BOARD = ['BoardType=0x1A', 'BoardName=PCI-GPIB', 'PAD=1', 'TMO=3sec', '--both']


@pytest.fixture
def stations(lab):
    """default, an extra board, already matching; and the lab document."""
    default, extra, matching = (lab.station(name).init() for name in ('default', 'extra', 'matching'))
    extra.tool('set', 'board', '9', 'BoardType=0x1A', 'PAD=4', '--both')
    matching.tool('set', 'board', '0', *REFERENCE_BOARD)
    document = os.path.join(lab.folder, 'lab.json')
    with open(document, 'w') as out:
        json.dump(matching.export(), out)
    return [default, extra, matching], document


def config_task(document):
    return [dict(name='lab', register='applied', **{'varnholt.qor488.qor488_config': dict(src=document)})]


def changed_hosts(stats):
    return sorted(host for host, counts in stats.items() if counts['changed'])


def test_check_diff_then_apply_then_nothing(lab, stations):
    hosts, document = stations
    sums = [station.checksum() for station in hosts]

    stats, results = lab.play(hosts, config_task(document), ['--check', '--diff'])
    assert changed_hosts(stats) == ['default', 'extra']
    assert all(counts['failures'] == 0 for counts in stats.values())
    assert [station.checksum() for station in hosts] == sums
    diffs = dict((host, result['diff']) for host, result in results[0].items())
    assert '[GPIB0] PAD = 1' in diffs['default']['after']
    assert '[GPIB0] not configured' in diffs['default']['before']
    assert '[GPIB9] PAD = 4' in diffs['extra']['before']
    assert '[GPIB9] not configured' in diffs['extra']['after']
    # Only what changes: no device template of the default file appears.
    assert 'DEV' not in diffs['default']['before'] + diffs['default']['after']
    assert diffs['matching']['before'] == diffs['matching']['after'] == ''

    stats, results = lab.play(hosts, config_task(document), ['--diff'])
    assert changed_hosts(stats) == ['default', 'extra']
    assert any('GPIB9' in line for line in results[0]['extra']['messages'])
    wanted = hosts[2].export()
    assert all(station.export() == wanted for station in hosts)
    sums = [station.checksum() for station in hosts]

    stats, _results = lab.play(hosts, config_task(document))
    assert changed_hosts(stats) == []
    assert [station.checksum() for station in hosts] == sums


def test_info_facts_serve_assert(lab, stations):
    hosts, _document = stations
    tasks = [
        {'varnholt.qor488.qor488_info': dict(boards_only=True)},
        {'ansible.builtin.assert': dict(that=[
            "qor488.configuration.boards | map(attribute='board') | list == [0]",
            "qor488.path is search('Qor-488.2/gpib.ini$')"])},
    ]
    stats, results = lab.play(hosts, tasks)
    assert sorted(host for host, counts in stats.items() if counts['failures']) == ['default', 'extra']
    assert 'devices' not in results[0]['matching']['configuration']
    assert results[0]['matching']['configuration']['boards'] == hosts[2].export()['boards']


def guide_playbook():
    """The playbook of the guide to a lab of many stations."""
    guide = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'docs', 'lab.md')
    with open(guide) as text:
        section = text.read()
    blocks = [block.split('```', 1)[0] for block in section.split('```yaml')[1:]]
    (playbook,) = [block for block in blocks if block.lstrip().startswith('- hosts:')]
    return yaml.safe_load(playbook)


def test_guide_playbook(lab, stations):
    hosts, _document = stations
    plays = guide_playbook()
    stats, _results = lab.run_playbook(hosts, plays, ['--check'])
    assert changed_hosts(stats) == ['default', 'extra']
    stats, _results = lab.run_playbook(hosts, plays)
    assert changed_hosts(stats) == ['default', 'extra']
    assert all(counts['failures'] == 0 for counts in stats.values())
    stats, _results = lab.run_playbook(hosts, plays)
    assert changed_hosts(stats) == [] and all(counts['failures'] == 0 for counts in stats.values())
