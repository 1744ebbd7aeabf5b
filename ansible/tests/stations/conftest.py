# -*- coding: utf-8 -*-
"""Stations for the collection's tests: each a configuration folder of its own.

A station is a PROGRAMDATA folder made by the built qor488cfg; playbooks
reach it as a host whose environment names that folder, over the local
connection or over ssh to an sshd of the test's own on loopback addresses.
QOR488_TOOL_DIR names the folder of the built tool and library,
QOR488_COLLECTIONS the folder the collection was installed into.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import hashlib
import json
import os
import signal
import socket
import subprocess
import sys
import time

import pytest

TOOL_DIR = os.environ.get('QOR488_TOOL_DIR', '')
COLLECTIONS = os.environ.get('QOR488_COLLECTIONS', '')
SYSTEM_PATH = '/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'
SSH_ADDRESSES = ('127.0.0.2', '127.0.0.3', '127.0.0.4')

if not os.path.isfile(os.path.join(TOOL_DIR, 'qor488cfg')) or not os.path.isdir(COLLECTIONS):
    raise pytest.UsageError('set QOR488_TOOL_DIR (the built qor488cfg) and QOR488_COLLECTIONS '
                            '(the installed collection); tools/test-ansible does')


class Station:
    """One station's configuration folder and the tool that works on it."""

    def __init__(self, folder, name):
        self.name = name
        self.programdata = os.path.join(folder, name)
        self.tool_path = os.path.join(TOOL_DIR, 'qor488cfg')

    def tool(self, *args, **kwargs):
        environment = dict(os.environ, PROGRAMDATA=self.programdata)
        return subprocess.run([self.tool_path] + list(args), env=environment, capture_output=True,
                              text=True, check=kwargs.get('check', True))

    def init(self):
        self.tool('init')
        return self

    def export(self):
        return json.loads(self.tool('--json', 'export').stdout)

    @property
    def ini(self):
        return json.loads(self.tool('--json', 'path').stdout)['path']

    def checksum(self):
        with open(self.ini, 'rb') as ini:
            return hashlib.sha256(ini.read()).hexdigest()

    def environment(self, tool_on_path=True):
        """The task environment that makes a module work on this station."""
        path = TOOL_DIR + ':' + SYSTEM_PATH if tool_on_path else SYSTEM_PATH
        return dict(PROGRAMDATA=self.programdata, PATH=path)

    def open_to_others(self):
        """Lets other accounts reach the folder: search rights up to /tmp."""
        folder = self.programdata
        while folder not in ('/', '/tmp'):
            os.chmod(folder, os.stat(folder).st_mode | 0o005)
            folder = os.path.dirname(folder)


class Lab:
    """Runs playbooks against stations and returns the json callback's record."""

    def __init__(self, folder, ssh=None):
        self.folder = str(folder)
        self.ssh = ssh

    def station(self, name):
        return Station(self.folder, name)

    def inventory(self, stations, host_vars):
        hosts = {}
        for index, station in enumerate(stations):
            host = dict(station_env=station.environment())
            if self.ssh is None:
                host['ansible_connection'] = 'local'
            else:
                host.update(self.ssh.host_vars(index))
            host.update(host_vars.get(station.name, {}))
            hosts[station.name] = host
        inventory = dict(all=dict(children=dict(stations=dict(hosts=hosts)),
                                  vars=dict(ansible_python_interpreter='/usr/bin/python3')))
        path = os.path.join(self.folder, 'inventory.json')
        with open(path, 'w') as out:
            json.dump(inventory, out)
        return path

    def play(self, stations, tasks, options=(), host_vars=None):
        """Runs one play of tasks on the stations; returns (per-host stats, task results).

        host_vars adds inventory variables of a station, by its name.
        """
        return self.run_playbook(stations, [dict(hosts='all', gather_facts=False, tasks=tasks)], options, host_vars)

    def run_playbook(self, stations, plays, options=(), host_vars=None):
        """Runs plays, each in its station's environment; returns as play() does."""
        playbook = os.path.join(self.folder, 'playbook.json')
        with open(playbook, 'w') as out:
            json.dump([dict(play, environment='{{ station_env }}') for play in plays], out)
        home = os.path.join(self.folder, 'ansible-home')
        environment = dict(
            PATH=SYSTEM_PATH, HOME=os.environ.get('HOME', home), LANG='C.UTF-8',
            ANSIBLE_HOME=home, ANSIBLE_LOCAL_TEMP=os.path.join(home, 'tmp'),
            ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_STDOUT_CALLBACK='record',
            ANSIBLE_CALLBACK_PLUGINS=os.path.join(os.path.dirname(os.path.abspath(__file__)), 'callback'),
            ANSIBLE_HOST_KEY_CHECKING='False', ANSIBLE_RETRY_FILES_ENABLED='False',
            ANSIBLE_NOCOLOR='1', ANSIBLE_FORKS='5')
        inventory = self.inventory(stations, host_vars or {})
        run = subprocess.run(['ansible-playbook', '-i', inventory, playbook] + list(options),
                             env=environment, capture_output=True, text=True, check=False)
        try:
            record = json.loads(run.stdout)
        except ValueError:
            raise AssertionError('ansible-playbook printed no record (exit %d):\n%s\n%s'
                                 % (run.returncode, run.stdout, run.stderr)) from None
        return record['stats'], [task['hosts'] for task in record['tasks']]


def _free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.2', 0))
        return probe.getsockname()[1]


class Sshd:
    """An sshd of the test's own: its config, host key and client key in a
    temporary folder, listening on loopback addresses and a free port."""

    def __init__(self, folder):
        self.folder = os.path.join(str(folder), 'sshd')
        os.makedirs(self.folder)
        self.port = _free_port()
        self.client_key = os.path.join(self.folder, 'client_key')
        host_key = os.path.join(self.folder, 'host_key')
        for key in (host_key, self.client_key):
            subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-f', key], check=True)
        authorized = os.path.join(self.folder, 'authorized_keys')
        with open(self.client_key + '.pub') as public, open(authorized, 'w') as out:
            out.write(public.read())
        os.chmod(authorized, 0o600)
        config = os.path.join(self.folder, 'sshd_config')
        with open(config, 'w') as out:
            out.write(''.join('ListenAddress %s:%d\n' % (address, self.port) for address in SSH_ADDRESSES))
            out.write('HostKey %s\nAuthorizedKeysFile %s\nPidFile %s\n' % (
                host_key, authorized, os.path.join(self.folder, 'sshd.pid')))
            out.write('PasswordAuthentication no\nKbdInteractiveAuthentication no\n'
                      'PubkeyAuthentication yes\nPermitRootLogin prohibit-password\n'
                      'UsePAM no\nStrictModes no\nSubsystem sftp internal-sftp\n')
        os.makedirs('/run/sshd', mode=0o755, exist_ok=True)
        self.log = os.path.join(self.folder, 'sshd.log')
        with open(self.log, 'w') as log:
            # Lives until stop(), beyond this constructor.
            self.process = subprocess.Popen(  # pylint: disable=consider-using-with
                ['/usr/sbin/sshd', '-D', '-e', '-f', config], stderr=log)
        self._wait_until_listening()

    def _wait_until_listening(self):
        for _ in range(100):
            if self.process.poll() is not None:
                with open(self.log) as log:
                    raise AssertionError('sshd ended at once: ' + log.read())
            try:
                socket.create_connection((SSH_ADDRESSES[-1], self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise AssertionError('sshd did not listen on port %d' % self.port)

    def host_vars(self, index):
        return dict(ansible_connection='ssh', ansible_host=SSH_ADDRESSES[index % len(SSH_ADDRESSES)],
                    ansible_port=self.port, ansible_user='root',
                    ansible_ssh_private_key_file=self.client_key,
                    ansible_ssh_common_args='-o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no '
                                            '-o ControlMaster=no -o ControlPath=none')

    def stop(self):
        os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait(timeout=10)


@pytest.fixture(scope='session')
def sshd(tmp_path_factory):
    if os.geteuid() != 0 or not os.path.exists('/usr/sbin/sshd'):
        pytest.skip('an sshd of its own needs root and /usr/sbin/sshd')
    server = Sshd(tmp_path_factory.mktemp('ssh'))
    yield server
    server.stop()


@pytest.fixture(params=['local', 'ssh'])
def lab(request, tmp_path):
    """A lab reached over the local connection, then over ssh."""
    if request.param == 'ssh':
        return Lab(tmp_path, request.getfixturevalue('sshd'))
    return Lab(tmp_path)


# The accounts of the library's own shared-machine tests, made the same way
# (one creation at a time) when missing.
CONFIGURATION_GROUP = 'qor488grp'
OUTSIDER = 'qor488outsider'


@pytest.fixture(scope='session')
def outsider():
    """An account in none of the configuration's groups, reached by su."""
    if os.geteuid() != 0:
        pytest.skip('real accounts need root')
    script = ('getent group {group} >/dev/null || groupadd --system {group}; '
              'id -u {outsider} >/dev/null 2>&1 || useradd --system -M -U -s /usr/sbin/nologin {outsider}'
              ).format(group=CONFIGURATION_GROUP, outsider=OUTSIDER)
    subprocess.run(['flock', '/tmp/qor488-accounts.lock', 'sh', '-c', script], check=True)
    return dict(ansible_become=True, ansible_become_method='su', ansible_become_user=OUTSIDER,
                ansible_become_flags='-s /bin/sh', ansible_pipelining=True)


@pytest.fixture
def local_lab(tmp_path):
    return Lab(tmp_path)


class LockHolder:
    """Another process holding a station's configuration lock, by the library."""

    def __init__(self, station):
        environment = dict(os.environ, PROGRAMDATA=station.programdata,
                           PYTHONPATH=os.path.join(os.path.dirname(TOOL_DIR), 'python'),
                           QOR488CONFIG_LIBRARY=os.path.join(TOOL_DIR, 'libqor488config.so'))
        script = ('import sys, qor488config\n'
                  'with qor488config.lock():\n'
                  '    print("held", flush=True)\n'
                  '    sys.stdin.read()\n')
        # Holds the lock until release(), beyond this constructor.
        self.process = subprocess.Popen(  # pylint: disable=consider-using-with
            [sys.executable, '-c', script], env=environment, text=True,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert self.process.stdout.readline().strip() == 'held'

    def release(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


@pytest.fixture
def lock_holder():
    holders = []

    def hold(station):
        holders.append(LockHolder(station))
        return holders[-1]
    yield hold
    for holder in holders:
        holder.release()
