"""The page's server as a real process of the built tool, in a configuration
folder of its own, and Debian's Chromium driving the page."""

import hashlib
import http.client
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

TOOL = os.environ.get("QOR_TOOL", "")
CLIENT = os.environ.get("QOR_CLIENT", "")
SCREENSHOTS = os.environ.get("QOR_UI_SCREENSHOTS", "")
AXE = os.environ.get("QOR_UI_AXE", "")
# The command that runs a Windows program (the Windows build under Wine), split as the shell would.
WINE = shlex.split(os.environ.get("QOR_UI_WINE", ""))
# Wine's own common application-data folder (it sets PROGRAMDATA itself):
# the station there is emptied before and after each test, which therefore
# run one at a time.
WINE_PROGRAMDATA = os.environ.get("QOR_UI_WINE_PROGRAMDATA", "")


class Station:
    """A configuration folder of its own (PROGRAMDATA), with the default gpib.ini."""

    def __init__(self, root):
        self.root = root
        self.env = dict(os.environ, PROGRAMDATA=root)
        self.env.pop("QOR488CONFIG_LOG", None)
        self.folder = os.path.join(root, "Varnholt", "Qor-488.2")
        self.ini = os.path.join(self.folder, "gpib.ini")

    def tool(self, *arguments, check=True, user=None, stdin=None):
        command = WINE + [TOOL, *arguments]
        if user:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--"] + command
        run = subprocess.run(command, env=self.env, capture_output=True, text=True, input=stdin, timeout=60)
        if check:
            assert run.returncode == 0, run.stderr
        return run

    def bytes(self):
        with open(self.ini, "rb") as file:
            return file.read()

    def identity(self):
        """The file's checksum and inode: a commit replaces the file."""
        return hashlib.sha256(self.bytes()).hexdigest(), os.stat(self.ini).st_ino


class Server:
    """qor488cfg ui --no-browser, its address read from the first line."""

    def __init__(self, station, user=None, extra=()):
        command = WINE + [TOOL, "ui", "--no-browser", *extra]
        if user:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--"] + command
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, env=station.env, stdout=subprocess.PIPE, stderr=self.errors,
                                        text=True, start_new_session=True)
        line = self.process.stdout.readline().strip()
        if not line:
            self.errors.seek(0)
            raise AssertionError("the server printed no address: " + self.errors.read().decode(errors="replace"))
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})", line)
        assert match, line
        self.address = line
        self.port = int(match.group(1))
        self.token = match.group(2)
        self.origin = f"http://127.0.0.1:{self.port}"
        self.cookie = None

    def request(self, method, path, body=None, headers=None, host=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        all_headers = {"Host": f"127.0.0.1:{self.port}" if host is None else host}
        all_headers.update(headers or {})
        connection.request(method, path, body=body, headers=all_headers)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def trade_token(self):
        response, _ = self.request("GET", f"/?token={self.token}")
        assert response.status == 303, response.status
        self.cookie = response.getheader("Set-Cookie").split(";")[0]
        return response

    def page_headers(self):
        return {"Cookie": self.cookie, "Origin": self.origin, "X-Qor488cfg-Request": "1",
                "Content-Type": "application/json"}

    def report(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        return self.process.returncode


def bytes_set_writes(station, tmp_path, board, *assignments):
    """What `set board N ASSIGNMENTS` writes into the station as it stands.

    Under Wine there is one configuration folder: the tool sets the keys
    there, the file is read, and the tool sets the old values back."""
    if not WINE_PROGRAMDATA:
        twin = Station(str(tmp_path / "twin"))
        os.makedirs(twin.root)
        twin.tool("init")
        twin.tool("set", "board", str(board), *assignments)
        return twin.bytes()
    keys = [assignment.split("=")[0] for assignment in assignments]
    old = [f"{key}={station.tool('get', 'board', str(board), key).stdout.strip()}" for key in keys]
    station.tool("set", "board", str(board), *assignments)
    written = station.bytes()
    station.tool("set", "board", str(board), *old)
    return written


@pytest.fixture
def station(tmp_path):
    if WINE_PROGRAMDATA:
        made = Station(WINE_PROGRAMDATA)
        shutil.rmtree(made.folder, ignore_errors=True)
        made.tool("init")
        yield made
        shutil.rmtree(made.folder, ignore_errors=True)
        return
    root = tmp_path / "programdata"
    root.mkdir()
    os.chmod(tmp_path, 0o755)
    made = Station(str(root))
    made.tool("init")
    yield made


def assert_no_sanitizer_report(server):
    """A sanitizer build's findings in the server (or the tool it ran) fail the test."""
    report = server.report()
    for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"):
        assert mark not in report, report


@pytest.fixture
def server(station):
    started = Server(station)
    yield started
    started.stop()
    assert_no_sanitizer_report(started)


@pytest.fixture
def session(server):
    server.trade_token()
    return server


@pytest.fixture(scope="session")
def chromium():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900",
                     "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(30)
    yield driver
    driver.quit()


@pytest.fixture
def browser(chromium, server):
    """The page opened with its token, as a person opens it."""
    chromium.delete_all_cookies()
    chromium.get(server.address)
    yield chromium
    chromium.get("about:blank")


def screenshot(driver, name):
    if not SCREENSHOTS:
        return
    os.makedirs(SCREENSHOTS, exist_ok=True)
    # The whole page, from its top.
    size = driver.get_window_size()
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(size["width"], min(max(height + 140, size["height"]), 4000))
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(os.path.join(SCREENSHOTS, f"{name}.png"))
    driver.set_window_size(size["width"], size["height"])


def axe_violations(driver):
    """axe-core's serious and critical findings on the page as it stands."""
    if not AXE:
        pytest.skip("axe-core was not installed (npm)")
    with open(AXE, encoding="utf-8") as file:
        driver.execute_script(file.read())
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations), e => done(String(e)));")
    assert isinstance(result, list), result
    return [(v["id"], v["impact"], [n["html"] for n in v["nodes"]][:3]) for v in result
            if v["impact"] in ("serious", "critical")]


def wait_for(predicate, timeout=10.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def client(station, outfile, *commands):
    """The test client (the library in a process of its own)."""
    return subprocess.Popen(WINE + [CLIENT, outfile, *commands], env=station.env)
