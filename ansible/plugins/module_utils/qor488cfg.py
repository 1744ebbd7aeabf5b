# -*- coding: utf-8 -*-
"""Runs the station's qor488cfg and turns its JSON into snapshots and diffs.

The tool is the only interface: its JSON documents, its JSON error object
on stderr and its exit codes. Nothing here reads gpib.ini itself, except to
copy it byte for byte into a scratch folder so that check mode can show what
a change would do without writing the station's file.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import math
import os
import re
import shutil
import stat
import tempfile

TOOL_NAME = 'qor488cfg'

# Exit codes of the tool that a module acts on, and the shell's code for a
# command it cannot find, which a task reports when the tool is missing.
EXIT_DONE = 0
EXIT_LIBRARY_ERROR = 4
EXIT_WOULD_CHANGE = 6
EXIT_NOT_FOUND = 127

# The largest gpib.ini the library loads (its own limit, which the build's
# key table states and the collection's tests compare with this).
MAX_FILE_SIZE = 64 * 1024 * 1024

# The tool's --timeout is in milliseconds, 32 bits.
MAX_TIMEOUT_SECONDS = 0xFFFFFFFF // 1000

# What a failure echoes of the tool's words: a lab document can hold a
# value of megabytes, which the task's output need not repeat.
MAX_ECHO = 2000

# A gpib.ini key: letters, digits and the few marks keys use; never an
# option of the tool nor an assignment.
KEY_PATTERN = re.compile(r'^[A-Za-z][A-Za-z0-9_.-]*$')

# Options every module shares; the modules add their own.
COMMON_OPTIONS = dict(
    timeout=dict(type='float'),
    executable=dict(type='path'),
)

# The modules that change the station may commit over a hand edit.
FORCE_OPTION = dict(force=dict(type='bool', default=False))

# The modules that read or apply a whole document choose its part like export.
SELECTION_OPTIONS = dict(
    boards_only=dict(type='bool', default=False),
    devices_only=dict(type='bool', default=False),
)
SELECTION_EXCLUSIVE = ('boards_only', 'devices_only')

# qor488_config's options, which its action plugin checks on the controller.
CONFIG_OPTIONS = dict(
    document=dict(type='dict'),
    src=dict(type='path'),
)
CONFIG_OPTIONS.update(COMMON_OPTIONS)
CONFIG_OPTIONS.update(SELECTION_OPTIONS)
CONFIG_OPTIONS.update(FORCE_OPTION)


class ToolError(Exception):
    """The tool failed: its message, exit code and the error object's fields."""

    def __init__(self, message, rc, error=None, status=None, stderr=''):  # pylint: disable=too-many-arguments
        message = bounded(message)
        super(ToolError, self).__init__(message)
        self.message = message
        self.rc = rc
        self.error = error
        self.status = status
        self.stderr = bounded(stderr)

    def naming(self, private, public):
        """The same failure with a private path replaced by the one the user knows."""
        return ToolError(self.message.replace(private, public), self.rc, self.error, self.status,
                         self.stderr.replace(private, public))

    def fail(self, module, **extra):
        """Ends the task with the tool's own words and exit code."""
        module.fail_json(msg=self.message, rc=self.rc, error=self.error,
                         status=self.status, stderr=self.stderr, **extra)


def bounded(text):
    """At most MAX_ECHO characters of a text, saying how much was left out."""
    if text is None or len(text) <= MAX_ECHO:
        return text
    return '%s... (%d more characters)' % (text[:MAX_ECHO], len(text) - MAX_ECHO)


def _error_object(stderr):
    """The tool's JSON error object: the last stderr line that is one.

    The library may log lines of its own before it, so the object is
    searched from the end rather than expected alone.
    """
    for line in reversed(stderr.splitlines()):
        line = line.strip()
        if not line.startswith('{'):
            continue
        try:
            parsed = json.loads(line)
        except ValueError:
            continue
        if isinstance(parsed, dict) and 'error' in parsed:
            return parsed
    return None


class Tool:
    """One station's qor488cfg, run with the task's environment.

    A tool working on a scratch copy names the station's gpib.ini in its
    failures, not the private copy.
    """

    def __init__(self, module, executable, timeout, programdata=None):
        self.module = module
        self.executable = executable
        self.timeout = timeout
        self.programdata = programdata
        self.station_ini = None
        self.private_ini = None

    @classmethod
    def of_station(cls, module):
        """The tool the task's options name, or the task fails saying why."""
        params = module.params
        executable = params.get('executable')
        if executable is None:
            executable = module.get_bin_path(TOOL_NAME)
            if not executable:
                ToolError('%s was not found on this station (PATH: %s); install it or set executable'
                          % (TOOL_NAME, os.environ.get('PATH', '')), EXIT_NOT_FOUND).fail(module)
        elif not (os.path.isfile(executable) and os.access(executable, os.X_OK)):
            ToolError('executable: %s was not found on this station or cannot be run' % executable,
                      EXIT_NOT_FOUND).fail(module)
        timeout = params.get('timeout')
        if timeout is not None and not (math.isfinite(timeout) and 0 <= timeout <= MAX_TIMEOUT_SECONDS):
            why = 'is negative' if timeout < 0 else 'is no number of seconds from 0 to %d' % MAX_TIMEOUT_SECONDS
            module.fail_json(msg='timeout: %s %s; give the seconds to wait for the configuration lock'
                             % (bounded(str(timeout)), why))
        return cls(module, executable, timeout)

    def scratch(self, programdata):
        """The same tool working on another configuration folder."""
        return Tool(self.module, self.executable, self.timeout, programdata)

    def run(self, *args, **kwargs):
        """Runs one command with --json; returns (rc, stdout) or raises ToolError.

        Exit codes in accept come back as results instead of errors.
        """
        accept = kwargs.get('accept', (EXIT_DONE,))
        command = [self.executable, '--json']
        if self.timeout is not None:
            command += ['--timeout', str(int(round(self.timeout * 1000)))]
        command += list(args)
        environ_update = {}
        if self.programdata is not None:
            environ_update['PROGRAMDATA'] = self.programdata
        rc, out, err = self.module.run_command(command, environ_update=environ_update)
        if rc in accept:
            return rc, out
        error = _error_object(err)
        if error is not None:
            failure = ToolError(error.get('message', ''), rc, error.get('error'), error.get('status'), err)
        else:
            text = err.strip() or out.strip() or 'no message'
            failure = ToolError('%s %s exited %d: %s' % (TOOL_NAME, ' '.join(args), rc, text), rc, stderr=err)
        if self.private_ini:
            failure = failure.naming(self.private_ini, self.station_ini)
        raise failure

    def document(self, *args):
        """The JSON document a read command prints."""
        _rc, out = self.run(*args)
        try:
            return json.loads(out)
        except ValueError:
            raise ToolError('%s %s printed no JSON document: %s' % (TOOL_NAME, ' '.join(args), out), EXIT_DONE)

    def ini_path(self):
        return self.document('path')['path']


# The words gpib.ini uses where YAML reads a boolean (EOT: yes).
FILE_WORDS = {True: 'Yes', False: 'No'}


def file_text(value):
    """A value as the tool takes it, YAML's booleans as the file's words."""
    return FILE_WORDS[value] if isinstance(value, bool) else value


def _entry_with_file_words(entry, fields):
    if not isinstance(entry, dict):
        return entry  # the tool refuses it, naming its place
    converted = dict(entry)
    for field in fields:
        if isinstance(entry.get(field), dict):
            converted[field] = dict((key, file_text(value)) for key, value in entry[field].items())
    return converted


def with_file_words(document):
    """The document with YAML's booleans in its records as the file's words."""
    converted = dict(document)
    for listing, fields in (('boards', ('working', 'backup')), ('devices', ('keys',))):
        entries = document.get(listing)
        if isinstance(entries, list):
            converted[listing] = [_entry_with_file_words(entry, fields) for entry in entries]
    return converted


def export_arguments(boards_only, devices_only):
    if boards_only:
        return ['export', '--boards']
    if devices_only:
        return ['export', '--devices']
    return ['export']


def _copy_regular_file(source, target):
    """Copies gpib.ini without following a link or waiting on a FIFO, and
    no more of it than a load accepts.

    Anything but a regular file at that name was planted; copying it would
    let the module read, as whoever it runs as, a file it was never meant to,
    and a file larger than any load could fill the disk of the task's account.
    """
    flags = os.O_RDONLY | getattr(os, 'O_NOFOLLOW', 0) | getattr(os, 'O_NONBLOCK', 0)
    try:
        descriptor = os.open(source, flags)
    except OSError as failure:
        raise ToolError('%s could not be opened for the scratch copy: %s' % (source, failure.strerror), None)
    with os.fdopen(descriptor, 'rb') as original:
        if not stat.S_ISREG(os.fstat(original.fileno()).st_mode):
            raise ToolError('%s is no regular file; nothing was copied' % source, None)
        # Read to the limit and one byte past it: the size fstat gives can
        # change while the file is read.
        data = original.read(MAX_FILE_SIZE + 1)
    if len(data) > MAX_FILE_SIZE:
        raise ToolError('%s is larger than the %d MiB a load accepts; nothing was copied'
                        % (source, MAX_FILE_SIZE >> 20), None)
    with open(target, 'wb') as copy:
        copy.write(data)


def commit_refusal(ini_path):
    """Why this account could not commit to the station's gpib.ini, or None.

    Check mode writes only a private copy, so it asks the file system what
    a commit needs: a temporary in the folder, moved over gpib.ini, which is
    opened for update first.
    """
    folder = os.path.dirname(ini_path)
    if not os.access(folder, os.W_OK | os.X_OK):
        return 'this account may not create files in %s, so it may not commit there' % folder
    if os.path.lexists(ini_path) and not os.access(ini_path, os.W_OK):
        return 'this account may not write %s, so it may not commit to it' % ini_path
    return None


def check_commit(tool):
    """Raises, in check mode, when a real run would fail to commit."""
    ini_path = tool.ini_path()
    refusal = commit_refusal(ini_path)
    if refusal:
        raise ToolError('%s; without check mode the task would fail' % refusal, EXIT_LIBRARY_ERROR)


class Scratch:
    """A private copy of the station's gpib.ini under a temporary PROGRAMDATA.

    Commands run there show what they would do to the station, messages and
    refusals included, while the station's own file stays untouched. The
    copy holds what the station's export reads: a file replaced between the
    two is copied again.
    """

    ATTEMPTS = 3

    def __init__(self, tool):
        self.station = tool
        self.folder = None
        self.tool = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix='qor488-scratch-')
        try:
            self.tool = self.station.scratch(self.folder)
            target = self.tool.ini_path()
            station_ini = self.station.ini_path()
            os.makedirs(os.path.dirname(target), mode=0o700)
            for _attempt in range(self.ATTEMPTS):
                read = self.station.document('export')
                _copy_regular_file(station_ini, target)
                if self.tool.document('export') == read:
                    break
            else:
                raise ToolError('%s kept changing while it was copied; nothing was tried' % station_ini, None)
            self.tool.station_ini = station_ini
            self.tool.private_ini = target
        except BaseException:
            # __exit__ runs only after a successful __enter__.
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        return self.tool

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def board_sections(board):
    """The names of board `board`'s working and backup sections in gpib.ini."""
    return ('GPIB%d' % board, 'BACKUPGPIB%d' % board)


def device_section(device):
    """The name of device template `device`'s section in gpib.ini."""
    return 'DEV%d' % device


def snapshot(document):
    """Sections of an export document as {name: {key: value}}, in file order."""
    sections = {}
    for board in document.get('boards', []):
        working, backup = board_sections(board['board'])
        sections[working] = board['working']
        if board.get('backup') is not None:
            sections[backup] = board['backup']
    for device in document.get('devices', []):
        sections[device_section(device['device'])] = device['keys']
    return sections


def changes(before, after):
    """Every key that differs, as {section, key, before, after}.

    A section only one side has lists all its keys with None on the other.
    """
    found = []
    names = list(before) + [name for name in after if name not in before]
    for name in names:
        old, new = before.get(name), after.get(name)
        if old == new:
            continue
        old_keys, new_keys = old or {}, new or {}
        keys = list(old_keys) + [key for key in new_keys if key not in old_keys]
        for key in keys:
            if old is not None and new is not None and old_keys.get(key) == new_keys.get(key):
                continue
            found.append(dict(section=name, key=key, before=old_keys.get(key), after=new_keys.get(key)))
    return found


# C0, DEL and C1 controls: a name from gpib.ini could retitle or clear the
# terminal that shows the diff.
_CONTROLS = re.compile('[\x00-\x1f\x7f-\x9f]')


def terminal_safe(text):
    """A value for a human-read line, its control characters as \\xNN."""
    return _CONTROLS.sub(lambda found: '\\x%02x' % ord(found.group()), '%s' % (text,))


def _side_text(found, side, absent_sections):
    """One side of the diff, a line per key, each naming its section.

    Bare key lines under section headers would let the diff pair a key of
    a removed board with the same key of an added one.
    """
    lines = []
    for change in found:
        section = change['section']
        if section in absent_sections:
            line = '[%s] not configured' % section
            if not lines or lines[-1] != line:
                lines.append(line)
            continue
        value = change[side]
        lines.append('[%s] %s = %s' % (terminal_safe(section), terminal_safe(change['key']),
                                       '' if value is None else terminal_safe(value)))
    return '\n'.join(lines) + '\n' if lines else ''


def diff(before, after, label):
    """Ansible's diff of only the sections and keys that change."""
    found = changes(before, after)
    return dict(
        before=_side_text(found, 'before', set(name for name in after if name not in before)),
        after=_side_text(found, 'after', set(name for name in before if name not in after)),
        before_header=label,
        after_header=label,
    )
