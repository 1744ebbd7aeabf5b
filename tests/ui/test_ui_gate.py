"""What the page's server lets in, asked with raw HTTP requests."""

import http.client
import json
import os
import re
import signal
import socket
import subprocess

import pytest

from conftest import TOOL, WINE, wait_for


def save(server, board, edits, headers=None):
    return server.request("POST", f"/api/boards/{board}", json.dumps({"edits": edits}),
                          headers if headers is not None else server.page_headers())


def test_the_token_is_traded_once_for_a_cookie_and_leaves_the_address(server):
    response = server.trade_token()
    assert response.getheader("Location") == "/"
    cookie = response.getheader("Set-Cookie")
    name, value = cookie.split(";")[0].split("=")
    assert name == f"qor488cfg-{server.port}"
    assert value != server.token and len(value) == 64
    attributes = [part.strip() for part in cookie.split(";")[1:]]
    assert "HttpOnly" in attributes and "SameSite=Strict" in attributes
    # Good for one exchange: the same address again is refused.
    again, _ = server.request("GET", f"/?token={server.token}")
    assert again.status == 403
    assert "Set-Cookie" not in dict(again.getheaders())
    # A page that has the cookie and opens the address again goes to the view.
    again, _ = server.request("GET", f"/boards/2?token={server.token}", headers={"Cookie": f"{name}={value}"})
    assert again.status == 303 and again.getheader("Location") == "/boards/2"
    assert "Set-Cookie" not in dict(again.getheaders())


@pytest.mark.parametrize("path", ["/", "/boards/0", "/api/overview", "/api/boards/0", "/app.js", "/api/export",
                                  "/api/events", "/nowhere"])
def test_a_request_without_the_cookie_is_refused_before_routing(session, path):
    response, body = session.request("GET", path)
    assert response.status == 401
    assert b"qor488cfg ui" in body


@pytest.mark.parametrize("cookie", ["", "qor488cfg-{port}=" + "0" * 64, "qor488cfg-1={value}", "other={value}",
                                    "qor488cfg-{port}={value}x"])
def test_a_wrong_cookie_is_refused(session, station, cookie):
    value = session.cookie.split("=")[1]
    before = station.identity()
    headers = dict(session.page_headers(), Cookie=cookie.format(port=session.port, value=value))
    response, _ = save(session, 0, {"PAD": "5"}, headers)
    assert response.status == 401
    assert station.identity() == before


@pytest.mark.parametrize("token", ["0" * 64, "", "short", "{token}0"])
def test_a_wrong_token_is_refused_and_the_right_one_still_works(server, token):
    response, _ = server.request("GET", "/?token=" + token.format(token=server.token))
    assert response.status == 403
    assert server.trade_token().status == 303


@pytest.mark.parametrize("host", ["evil.example:{port}", "127.0.0.1", "127.0.0.1:1", "localhost", "127.0.0.2:{port}",
                                  "", "[::1]:1"])
def test_a_foreign_host_is_refused_even_with_the_token_or_cookie(server, station, host):
    before = station.identity()
    response, _ = server.request("GET", f"/?token={server.token}", host=host.format(port=server.port))
    assert 400 <= response.status < 500 and "Set-Cookie" not in dict(response.getheaders())
    server.trade_token()
    response, _ = server.request("POST", "/api/boards/0", json.dumps({"edits": {"PAD": "5"}}),
                                 server.page_headers(), host=host.format(port=server.port))
    assert 400 <= response.status < 500
    assert station.identity() == before


@pytest.mark.parametrize("host", ["localhost:{port}", "127.0.0.1:{port}"])
def test_the_server_answers_for_its_own_names(session, host):
    response, _ = session.request("GET", "/api/overview", headers={"Cookie": session.cookie},
                                  host=host.format(port=session.port))
    assert response.status == 200


@pytest.mark.parametrize("change", [
    {"Origin": "http://evil.example"},
    {"Origin": "http://127.0.0.1:1"},
    {"Origin": "null"},
    {"Origin": None},
    {"X-Qor488cfg-Request": None},
    {"X-Qor488cfg-Request": "0"},
])
def test_a_change_from_elsewhere_is_refused_and_writes_nothing(session, station, change):
    before = station.identity()
    headers = session.page_headers()
    for name, value in change.items():
        if value is None:
            headers.pop(name)
        else:
            headers[name] = value
    for path, body in (("/api/boards/0", {"edits": {"BoardType": "0x5B", "PAD": "5"}}),
                       ("/api/boards/0/remove", {}), ("/api/apply", {"document": "{}"}), ("/api/quit", {})):
        response, _ = session.request("POST", path, json.dumps(body), headers)
        assert response.status == 403, path
    assert station.identity() == before
    assert session.process.poll() is None  # the quit was refused too


def test_a_body_over_4_mib_is_refused_and_writes_nothing(session, station):
    before = station.identity()
    document = json.dumps({"document": "x" * (4 * 1024 * 1024)})
    response, _ = session.request("POST", "/api/apply", document, session.page_headers())
    assert response.status == 413
    assert station.identity() == before


def test_every_response_carries_the_protective_headers(session):
    for path, headers in (("/", {"Cookie": session.cookie}), ("/app.js", {"Cookie": session.cookie}),
                          ("/api/overview", {"Cookie": session.cookie}), ("/api/overview", {})):
        response, _ = session.request("GET", path, headers=headers)
        assert response.getheader("Content-Security-Policy").startswith("default-src 'self'")
        assert response.getheader("X-Frame-Options") == "DENY"
        assert response.getheader("X-Content-Type-Options") == "nosniff"


def test_the_page_loads_nothing_from_elsewhere_and_has_no_inline_script(session):
    _, page = session.request("GET", "/", headers={"Cookie": session.cookie})
    text = page.decode()
    assert "<script>" not in text and "onclick" not in text and "style=" not in text
    for reference in re.findall(r'(?:src|href)="([^"]+)"', text):
        assert reference.startswith("/") or reference.startswith("#"), reference


def test_a_markup_board_name_is_sent_as_data(session, station):
    name = "<img src=x onerror=alert(1)>"
    station.tool("set", "board", "0", "BoardType=0x5B", f"BoardName={name}")
    response, body = session.request("GET", "/api/overview", headers={"Cookie": session.cookie})
    assert response.getheader("Content-Type").startswith("application/json")
    board = json.loads(body)["boards"][0]
    assert board["name"] == name
    # No such hardware on a test machine: the library's lookup leaves the
    # vendor as it was given, which the page reads from a zeroed record.
    assert board["hardwareFound"] is False and board["backup"] is False


@pytest.mark.parametrize("name", ['say "hi" now', 'C:\\dir\\', 'a\\"b', '\\\\" x', "two  spaces", "-h"])
def test_a_saved_value_reaches_the_tool_as_one_argument_exactly(session, station, name):
    # The tool's child gets its arguments through a command line on
    # Windows: quotes, backslashes and spaces must come through unchanged.
    response, body = save(session, 0, {"BoardName": name})
    assert response.status == 200 and json.loads(body)["ok"], body
    assert station.tool("get", "board", "0", "BoardName").stdout.rstrip("\n") == name


def test_keys_outside_the_section_are_not_passed_to_the_tool(session, station):
    before = station.identity()
    for edits in ({"--force": ""}, {"-h": "x"}, {"NoSuchKey": "1"}, {"PAD": 5}, {"PAD": "1\u0000"}):
        response, body = save(session, 0, edits)
        assert response.status == 400, edits
    for path in ("/api/boards/9999", "/api/devices/0", "/api/devices/33"):
        response, _ = session.request("POST", path, "{}", session.page_headers())
        assert response.status == 404, path
    response, _ = session.request("POST", "/api/boards/0", "not json", session.page_headers())
    assert response.status == 400
    assert station.identity() == before


def test_the_server_listens_on_the_loopback_only(session):
    addresses = set()
    for line in open("/proc/net/tcp").read().splitlines()[1:] + open("/proc/net/tcp6").read().splitlines()[1:]:
        local, state = line.split()[1], line.split()[3]
        if state == "0A" and int(local.split(":")[1], 16) == session.port:
            addresses.add(local.split(":")[0])
    assert addresses and addresses <= {"0100007F", "00000000000000000000000001000000"}, addresses


def test_ctrl_c_ends_the_server_with_130(server):
    os.killpg(server.process.pid, signal.SIGINT)
    assert server.process.wait(timeout=20) == 130


def test_quit_ends_the_server(session):
    response, _ = session.request("POST", "/api/quit", "{}", session.page_headers())
    assert response.status == 200
    assert session.process.wait(timeout=20) == 0


def test_a_port_in_use_is_named(station):
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen()
    port = taken.getsockname()[1]
    run = station.tool("ui", "--no-browser", "--port", str(port), check=False)
    taken.close()
    assert run.returncode == 2 and f"127.0.0.1:{port}" in run.stderr
    assert run.stdout == ""


@pytest.mark.skipif(bool(WINE), reason="Windows hands the launcher to ShellExecute, not to xdg-open")
def test_the_browser_gets_the_address_from_a_file_only_this_account_reads(station, tmp_path):
    # A stand-in for xdg-open records what it was given.
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    record = tmp_path / "opened.txt"
    fake = bin_folder / "xdg-open"
    fake.write_text(f"#!/bin/sh\nstat -c '%a %U' \"$1\" > {record}\ncat \"$1\" >> {record}\necho \"$@\" >> {record}\n")
    fake.chmod(0o755)
    station.env["PATH"] = f"{bin_folder}:{station.env['PATH']}"
    station.env["XDG_RUNTIME_DIR"] = str(tmp_path)
    process = subprocess.Popen([TOOL, "ui"], env=station.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        address = process.stdout.readline().strip()
        wait_for(lambda: record.exists() and address in record.read_text(), what="the browser's launch")
        lines = record.read_text().splitlines()
        mode, owner = lines[0].split()
        assert mode == "600"
        assert address in "\n".join(lines[1:-1])
        # The command line, which every account sees, holds no token.
        token = address.split("token=")[1]
        assert token not in lines[-1]
    finally:
        os.killpg(process.pid, signal.SIGINT)
        assert process.wait(timeout=20) == 130
    assert not [name for name in os.listdir(tmp_path) if name.startswith("qor488cfg-ui-")]



def test_many_open_pages_never_starve_the_server(session):
    streams = []
    try:
        for _ in range(4):
            connection = http.client.HTTPConnection("127.0.0.1", session.port, timeout=30)
            connection.request("GET", "/api/events", headers={"Cookie": session.cookie,
                                                              "Host": f"127.0.0.1:{session.port}"})
            response = connection.getresponse()
            assert response.status == 200 and response.getheader("Content-Type") == "text/event-stream"
            streams.append(connection)
        response, _ = session.request("GET", "/api/events", headers={"Cookie": session.cookie})
        assert response.status == 503
        response, _ = session.request("GET", "/api/overview", headers={"Cookie": session.cookie})
        assert response.status == 200
    finally:
        for connection in streams:
            connection.close()
