"""The page's flows in a real browser, each against a station of its own."""

import json
import os
import re
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from conftest import Station, axe_violations, bytes_set_writes, client, screenshot, wait_for


def find(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector)


# Read through the page itself: a view redrawn meanwhile leaves no stale element.
def text_of(driver, selector):
    return driver.execute_script("const e = document.querySelector(arguments[0]); return e ? e.innerText : ''",
                                 selector)


def value_of(driver, key):
    return driver.execute_script("const e = document.getElementById('key-' + arguments[0]); return e ? e.value : null",
                                 key)


def wait_text(driver, selector, part, timeout=10.0):
    try:
        return wait_for(lambda: part in text_of(driver, selector), timeout, f"{part!r} in {selector}")
    except AssertionError as error:
        raise AssertionError(f"{error}; it holds {text_of(driver, selector)!r}") from None


def open_view(driver, server, path):
    driver.get(f"{server.origin}{path}")
    wait_for(lambda: "Loading" not in text_of(driver, "main"), what="the view")


def set_value(driver, key, value):
    control = find(driver, f"#key-{key}")
    if control.tag_name == "select":
        Select(control).select_by_value(value)
    else:
        control.clear()
        control.send_keys(value)


def click(driver, name):
    for button in driver.find_elements(By.TAG_NAME, "button"):
        if button.text == name and button.is_displayed():
            button.click()
            return
    raise AssertionError(f"no button {name}")


def no_serious_violations(driver):
    assert axe_violations(driver) == []


def board_page(browser, server, board=0):
    open_view(browser, server, f"/boards/{board}")
    wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, "#key-PAD"), what="the board's controls")


def test_the_token_leaves_the_address_bar_and_an_empty_station_offers_a_board(browser, server, station):
    wait_text(browser, "main", "No board is configured")
    assert "token" not in browser.current_url
    assert browser.current_url == f"{server.origin}/"
    screenshot(browser, "overview-empty")
    no_serious_violations(browser)
    click(browser, "Add board")
    wait_for(lambda: browser.current_url.endswith("/boards/0"), what="the new board's address")
    wait_text(browser, "h1", "Board 0")


def test_a_save_writes_what_set_writes_byte_for_byte(browser, server, station, tmp_path):
    assignments = ("BoardType=0x5B", "PAD=5", "TMO=3sec", "BoardName=bench-3")
    expected = bytes_set_writes(station, tmp_path, 0, *assignments)
    board_page(browser, server)
    # Every control is labelled with its key as gpib.ini spells it.
    for label in browser.find_elements(By.CSS_SELECTOR, ".key label"):
        control = find(browser, "#" + label.get_attribute("for"))
        assert control.get_attribute("name") == label.get_attribute("textContent")
    assert find(browser, "#key-TMO").tag_name == "select"
    assert find(browser, "#key-BoardType").tag_name == "select"
    assert find(browser, "#key-SC").tag_name == "select"
    assert "0 to 30" in text_of(browser, "#hint-PAD")
    assert "31 bytes" in text_of(browser, "#hint-BoardName")
    set_value(browser, "BoardType", "0x5B")
    set_value(browser, "PAD", "5")
    set_value(browser, "TMO", "3sec")
    set_value(browser, "BoardName", "bench-3")
    click(browser, "Save")
    wait_text(browser, "#message", "Saved")
    assert station.bytes() == expected
    screenshot(browser, "board")
    no_serious_violations(browser)
    # Saved again unchanged, nothing is written.
    before = station.identity()
    click(browser, "Save")
    wait_text(browser, "#message", "nothing was written")
    assert station.identity() == before


def test_a_refused_value_shows_the_tools_message_beside_its_control_and_writes_nothing(browser, server, station):
    station.tool("set", "board", "0", "BoardType=0x5B")
    before = station.identity()
    board_page(browser, server)
    expected = station.tool("set", "board", "0", "PAD=99", check=False).stderr
    set_value(browser, "PAD", "99")
    click(browser, "Save")
    wait_text(browser, "#refusal-PAD", "out of range")
    assert text_of(browser, "#refusal-PAD") in expected
    assert station.identity() == before
    set_value(browser, "BoardName", "x" * 40)
    set_value(browser, "PAD", "4")
    click(browser, "Save")
    wait_text(browser, "#refusal-BoardName", "at most 31")
    assert text_of(browser, "#refusal-PAD") == ""
    assert station.identity() == before
    screenshot(browser, "board-refused")


def test_a_markup_board_name_shows_as_its_characters(browser, server, station):
    name = "<img src=x onerror=alert(1)>"
    station.tool("set", "board", "0", "BoardType=0x5B", f"BoardName={name}")
    open_view(browser, server, "/")
    wait_text(browser, "main table", name)
    assert browser.find_elements(By.CSS_SELECTOR, "main img") == []
    board_page(browser, server)
    assert value_of(browser, "BoardName") == name


def test_another_process_commit_shows_without_a_reload(browser, server, station):
    station.tool("set", "board", "1", "BoardType=0x5B", "PAD=3")
    board_page(browser, server, 1)
    browser.execute_script("window.notReloaded = true")
    wait_for(lambda: browser.execute_script("return document.body.dataset.live === 'yes'"), what="the live feed")
    station.tool("set", "board", "1", "PAD=7")
    wait_for(lambda: value_of(browser, "PAD") == "7", 5.0, "the new PAD")
    assert browser.execute_script("return window.notReloaded === true")
    open_view(browser, server, "/")
    browser.execute_script("window.notReloaded = true")
    station.tool("set", "board", "2", "BoardType=0xD6", "BoardName=usb-bench")
    wait_text(browser, "main table", "usb-bench", 5.0)
    assert browser.execute_script("return window.notReloaded === true")
    screenshot(browser, "overview")
    no_serious_violations(browser)


def test_unsaved_edits_to_a_board_changed_meanwhile_are_named_and_never_overwrite_it(browser, server, station):
    station.tool("set", "board", "0", "BoardType=0x5B", "PAD=3")
    board_page(browser, server)
    wait_for(lambda: browser.execute_script("return document.body.dataset.live === 'yes'"), what="the live feed")
    set_value(browser, "PAD", "9")
    station.tool("set", "board", "0", "TMO=1sec")
    wait_text(browser, "#conflict", "TMO 10sec → 1sec", 5.0)
    assert value_of(browser, "PAD") == "9"  # the edit is kept
    screenshot(browser, "board-conflict")
    click(browser, "Save")
    wait_text(browser, "#conflict", "changed since it was read")
    shown = station.tool("--json", "show", "board", "0").stdout
    assert json.loads(shown)["keys"]["PAD"] == 3 and json.loads(shown)["keys"]["TMO"] == "1sec"
    click(browser, "Load the new values")
    wait_for(lambda: value_of(browser, "TMO") == "1sec", what="the new values")
    assert value_of(browser, "PAD") == "3"


def test_the_lock_held_elsewhere_is_named_and_the_page_retries(browser, server, station, tmp_path):
    release = tmp_path / "release"
    out = str(tmp_path / "holder.txt")
    holder = client(station, out, "lock", ";", "waitfile", str(release), ";", "unlock")
    try:
        wait_for(lambda: os.path.exists(out) and "lock 0" in open(out).read(), what="the other process's lock")
        browser.get(f"{server.origin}/")
        wait_text(browser, "#banner", "Waiting for the configuration lock")
        # Who holds it, as the tool names it.
        wait_text(browser, "#banner", f"held by process {holder.pid}")
        screenshot(browser, "overview-lock-held")
        # The page stays responsive meanwhile.
        find(browser, 'nav a[href="/check"]').click()
        wait_for(lambda: browser.current_url.endswith("/check"), what="another view")
        find(browser, 'nav a[href="/"]').click()
        wait_text(browser, "#banner", "Waiting for the configuration lock")
    finally:
        release.write_text("")
        holder.wait(timeout=30)
    wait_text(browser, "main", "No board is configured", 10.0)
    assert text_of(browser, "#banner") == ""


def test_a_save_while_the_lock_is_held_waits_and_then_commits(browser, server, station, tmp_path):
    board_page(browser, server)
    release = tmp_path / "release"
    out = str(tmp_path / "holder.txt")
    holder = client(station, out, "lock", ";", "waitfile", str(release), ";", "unlock")
    try:
        wait_for(lambda: os.path.exists(out) and "lock 0" in open(out).read(), what="the other process's lock")
        set_value(browser, "BoardType", "0x5B")
        click(browser, "Save")
        wait_text(browser, "#message", "Trying again", 10.0)
        assert "BoardType=0x5B" not in station.bytes().decode()
    finally:
        release.write_text("")
        holder.wait(timeout=30)
    wait_text(browser, "#message", "Saved", 10.0)


def test_the_hand_edit_guard_shows_its_finding_and_commits_only_when_asked(browser, server, station):
    station.tool("set", "board", "0", "BoardType=0x5B")
    with open(station.ini, "ab") as file:
        file.write(b"[GPIB7\nPAD=3\n")
    open_view(browser, server, "/check")
    wait_text(browser, "main table", "without its closing bracket")
    lines = [row.text for row in browser.find_elements(By.CSS_SELECTOR, "main tbody tr")]
    assert any(re.match(r"\d+ ", line) for line in lines)
    screenshot(browser, "check")
    no_serious_violations(browser)
    board_page(browser, server)
    before = station.identity()
    set_value(browser, "PAD", "6")
    click(browser, "Save")
    wait_text(browser, "#message", "--force")
    assert station.identity() == before
    click(browser, "Commit anyway")
    wait_text(browser, "#message", "Saved")
    assert json.loads(station.tool("--json", "show", "board", "0").stdout)["keys"]["PAD"] == 6


def test_apply_shows_the_diff_and_commits_only_after_the_confirm(browser, server, station, tmp_path):
    twin = Station(str(tmp_path / "twin"))
    os.makedirs(twin.root)
    twin.tool("init")
    twin.tool("set", "board", "3", "BoardType=0x5B", "PAD=12")
    document = tmp_path / "lab.json"
    document.write_text(twin.tool("export").stdout)
    expected_diff = station.tool("apply", "--dry-run", str(document)).stdout
    open_view(browser, server, "/apply")
    find(browser, "#document").send_keys(str(document))
    before = station.identity()
    click(browser, "Show the change")
    wait_text(browser, "pre.diff", '+PAD = "12"')
    assert text_of(browser, "pre.diff").strip() == expected_diff.strip()
    screenshot(browser, "apply")
    no_serious_violations(browser)
    assert station.identity() == before
    click(browser, "Apply")
    wait_text(browser, "#apply-result", "Apply this change")
    assert station.identity() == before
    click(browser, "Confirm")
    wait_text(browser, "#apply-result", "Applied")
    assert station.bytes() == twin.bytes()


def test_export_downloads_the_lab_document(session, station):
    response, body = session.request("GET", "/api/export", headers={"Cookie": session.cookie})
    assert response.status == 200 and "attachment" in response.getheader("Content-Disposition")
    assert body.decode() == station.tool("export").stdout


def test_remove_and_restore_from_backup(browser, server, station):
    station.tool("set", "board", "0", "--both", "BoardType=0x5B", "PAD=2")
    station.tool("set", "board", "0", "PAD=9")
    board_page(browser, server)
    click(browser, "Restore from backup")
    wait_for(lambda: value_of(browser, "PAD") == "2", what="the restored PAD")
    browser.execute_script("window.confirm = () => true")
    click(browser, "Remove")
    wait_for(lambda: value_of(browser, "BoardType") == "0xFF", what="the removed board")
    assert json.loads(station.tool("--json", "list").stdout)["boards"] == []


def test_save_as_backup_too_writes_both_sections(browser, server, station):
    board_page(browser, server)
    set_value(browser, "BoardType", "0x5B")
    find(browser, "#save-backup").click()
    click(browser, "Save")
    wait_text(browser, "#message", "Saved")
    backup = json.loads(station.tool("--json", "show", "board", "0", "--backup").stdout)
    assert backup["keys"]["BoardType"] == "0x5B"


def test_network_keys_show_only_for_network_board_types(browser, server, station):
    board_page(browser, server)
    set_value(browser, "BoardType", "0x5B")
    assert not find(browser, "#key-URL").is_displayed()
    set_value(browser, "BoardType", "0xD0")
    assert find(browser, "#key-URL").is_displayed()


def test_a_device_template_page_saves_through_set(browser, server, station):
    open_view(browser, server, "/devices/4")
    wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, "#key-PAD"), what="the template's controls")
    screenshot(browser, "device")
    no_serious_violations(browser)
    set_value(browser, "PAD", "21")
    set_value(browser, "DeviceName", "SCOPE")
    click(browser, "Save")
    wait_text(browser, "#message", "Saved")
    keys = json.loads(station.tool("--json", "show", "device", "4").stdout)["keys"]
    assert keys["PAD"] == 21 and keys["DeviceName"] == "SCOPE"


def test_the_keyboard_alone_reaches_and_saves_a_key(browser, server, station):
    board_page(browser, server)
    body = find(browser, "body")
    body.send_keys(Keys.TAB)
    for _ in range(80):
        if browser.switch_to.active_element.get_attribute("id") == "key-PAD":
            break
        browser.switch_to.active_element.send_keys(Keys.TAB)
    assert browser.switch_to.active_element.get_attribute("id") == "key-PAD"
    active = browser.switch_to.active_element
    active.send_keys(Keys.CONTROL, "a")
    active.send_keys("8", Keys.ENTER)
    wait_text(browser, "#message", "Saved")
    assert json.loads(station.tool("--json", "show", "board", "0").stdout)["keys"]["PAD"] == 8


@pytest.mark.parametrize("path", ["/", "/boards/0", "/check", "/apply"])
def test_at_200_percent_zoom_nothing_needs_a_sideways_scroll(browser, server, station, path):
    station.tool("set", "board", "0", "BoardType=0x5B", "BoardName=" + "w" * 31)
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 640, "height": 450, "deviceScaleFactor": 2, "mobile": False})
    try:
        open_view(browser, server, path)
        wait_for(lambda: "Loading" not in text_of(browser, "main") and "Reading" not in text_of(browser, "main"))
        if path == "/boards/0":
            screenshot(browser, "board-zoom-200")
        assert browser.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth + 1")
    finally:
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def test_back_and_reload_keep_the_view(browser, server, station):
    station.tool("set", "board", "0", "BoardType=0x5B")
    open_view(browser, server, "/")
    find(browser, 'main a[href="/boards/0"]').click()
    wait_text(browser, "h1", "Board 0")
    browser.refresh()
    wait_text(browser, "h1", "Board 0")
    browser.back()
    wait_text(browser, "main", "Device templates")
    assert browser.current_url == f"{server.origin}/"
