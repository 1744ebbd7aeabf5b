"""A person outside the configuration group, with a real account: the page
shows the station read-only and names the group; nothing is written."""

import json
import os
import shutil
import subprocess
import tempfile

import pytest
from selenium.webdriver.common.by import By

from conftest import Server, Station, assert_no_sanitizer_report, axe_violations, screenshot, wait_for


@pytest.fixture(scope="module")
def accounts():
    made = subprocess.run([os.environ["QOR_TEST_ACCOUNTS"]], capture_output=True, text=True)
    if made.returncode == 77:
        pytest.skip(made.stderr.strip())
    assert made.returncode == 0, made.stderr
    return dict(line.split(" ", 1) for line in made.stdout.splitlines())


@pytest.fixture
def group_station(accounts):
    # A folder every account can reach, as a machine's application-data folder is.
    root = tempfile.mkdtemp(prefix="qor488-ui-")
    os.chmod(root, 0o755)
    made = Station(root)
    made.tool("init", "--group", accounts["group"])
    made.tool("set", "board", "0", "BoardType=0x5B", "PAD=4", "BoardName=<b>bench</b>")
    yield made
    shutil.rmtree(root)


@pytest.fixture
def outsider_server(group_station, accounts):
    started = Server(group_station, user=accounts["outsider"])
    yield started
    started.stop()
    assert_no_sanitizer_report(started)


def test_the_outsider_sees_a_read_only_page_that_names_the_group(chromium, outsider_server, group_station, accounts):
    before = group_station.identity()
    chromium.delete_all_cookies()
    chromium.get(outsider_server.address)
    wait_for(lambda: "Read only" in chromium.find_element(By.ID, "banner").text, what="the read-only notice")
    banner = chromium.find_element(By.ID, "banner").text
    assert f"group {accounts['group']}" in banner and "you are not one" in banner
    assert "<b>bench</b>" in chromium.find_element(By.CSS_SELECTOR, "main table").text
    assert not [b for b in chromium.find_elements(By.TAG_NAME, "button") if b.text == "Add board"]
    screenshot(chromium, "overview-read-only")
    chromium.get(f"{outsider_server.origin}/boards/0")
    wait_for(lambda: chromium.find_elements(By.ID, "key-PAD"), what="the board's controls")
    assert not chromium.find_element(By.ID, "key-PAD").is_enabled()
    save = [b for b in chromium.find_elements(By.TAG_NAME, "button") if b.text == "Save"][0]
    assert not save.is_enabled()
    screenshot(chromium, "board-read-only")
    assert group_station.identity() == before
    assert axe_violations(chromium) == []


def test_a_change_sent_by_the_outsiders_page_is_refused_by_the_tool(outsider_server, group_station):
    outsider_server.trade_token()
    before = group_station.identity()
    response, body = outsider_server.request(
        "POST", "/api/boards/0", json.dumps({"edits": {"PAD": "9"}}), outsider_server.page_headers())
    answer = json.loads(body)
    assert answer["ok"] is False and "qor488grp" in answer["message"]
    assert group_station.identity() == before


def test_another_account_cannot_use_the_page_without_the_token(group_station, accounts):
    server = Server(group_station)  # this account's page
    try:
        # The other account sees the port but not the token: its request is refused.
        probe = ("import http.client,sys; c=http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]));"
                 "c.request('GET', '/api/overview'); print(c.getresponse().status)")
        run = subprocess.run(["setpriv", f"--reuid={accounts['outsider']}", f"--regid={accounts['outsider']}",
                              "--init-groups", "--", "/usr/bin/python3", "-c", probe, str(server.port)],
                             capture_output=True, text=True, timeout=30)
        assert run.stdout.strip() == "401", run.stderr
        # Nor is the token in any process's command line or environment it may read.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            for name in ("cmdline", "environ"):
                path = f"/proc/{pid}/{name}"
                read = subprocess.run(["setpriv", f"--reuid={accounts['outsider']}",
                                       f"--regid={accounts['outsider']}", "--init-groups", "--", "cat", path],
                                      capture_output=True, timeout=30)
                assert server.token.encode() not in read.stdout, path
    finally:
        server.stop()
