"""The page's window ends with its program. When the page host stops, each
event stream gets one last frame, and the page closes its window on it (or,
where the browser does not let it, says the program is not running) and never
looks for the program again. A page whose program seems gone (killed, or the
way to it cut) says so within seconds and refuses its calls, every button
showing that line; it keeps looking for the program, slowly, and is the
program's page again once the host answers. On Linux the browser of
scripts/run goes with the window."""
import json
import os
import re
import signal
import subprocess
import time
from pathlib import Path

import pytest

from desktop_fixture import TrayMenu, wait_for_window
from harness import ROOT, Tolvane, holds, wait_for
from page_fixture import (ALL_DRIVES, HOSTILE_PRODUCT, TrayPage, hears,  # noqa: F401
                          hostile_fixture, page_driver, tray_page)
from shell_fixture_run import Host, open_raw_stream, read_to_end
from test_kill_mid_write import own_prefix, unix_pid_of_program  # noqa: F401 (a fixture)
from test_page_host_pressure import CuttingProxy
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

EXIT_FRAME = b"event: exit\ndata: {}\n\n"
NOTICE = "(document.querySelector('bridge-notice')?.textContent ?? null)"
STREAM = "/__bridge/events"
# A page that finds nobody looks for its program again this often.
GONE_RETRY = 3.0


def gone_line(product):
    return f"{product} is not running. Close this window; starting {product} opens a new one."


def test_a_stopping_host_sends_every_stream_its_last_frame_and_a_stuck_page_holds_nothing(
        fixture, host):
    reading = open_raw_stream(host, "reading-page-0001")
    # A page that reads nothing while a flood of events is sent to it: its
    # stream's sends fill every buffer on the way and then wait.
    stuck_page = Host(host.port, host.key, page="stuck-page-0001")
    assert stuck_page.call("events", "listen", {"event": "flood"}) == {"ok": True, "value": None}
    stuck = open_raw_stream(host, "stuck-page-0001", receive_buffer=4096)
    try:
        for _ in range(12):
            assert host.call("events", "emit", {"event": "flood", "payload": "x" * 900_000}) == {
                "ok": True, "value": None}

        assert host.invoke("exit_with", {"code": 7}) == {"ok": True, "value": None}
        asked = time.monotonic()
        assert fixture.wait(timeout=60) == 7
        # The stop gives the streams half a second for their last frame, not
        # the 30 s a stream that takes nothing has while the host runs. Without
        # any stream the fixture takes 2 s to exit here, more on a busy machine.
        assert time.monotonic() - asked < 15.0

        head, _, body = read_to_end(reading, 30).partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 200 OK\r\n")
        assert body == EXIT_FRAME
    finally:
        reading.close()
        stuck.close()


def test_a_page_that_may_not_close_its_tab_says_its_program_ended(fixture, host, page_driver):
    driver = page_driver
    driver.open(f"http://127.0.0.1:{host.port}/index.html#{host.key}")
    driver.wait_text("#out", "from page", timeout=30)
    # The page hears events: its stream is open.
    assert host.invoke("from_thread", {"text": "listening"})["ok"]
    driver.wait_text("#heard", "listening")
    # More than one entry in the tab's history: the browser does not let
    # the page's own script close it.
    driver.eval("location.hash = 'second'")
    assert driver.eval("history.length") > 1
    streams = driver.request_paths().count(STREAM)

    assert host.invoke("exit_with", {"code": 0}) == {"ok": True, "value": None}
    assert fixture.wait() == 0

    line = gone_line("Fixture")
    driver.wait(f"{NOTICE} === {json.dumps(line)}", timeout=10)
    assert driver.eval("window.__BRIDGE__.invoke('echo', {text: 'x'})"
                       ".then(() => 'answered', (error) => error)") == line
    assert driver.closed_at() is None
    # Told that its program ended, the page never tries to reach it again.
    holds(lambda: driver.request_paths().count(STREAM) == streams,
          seconds=GONE_RETRY + 1.0, what="no new attempt to open the event stream")


def test_quit_closes_the_page_window_and_ends_the_run(tray_page, wine_prefix, tmp_path):
    app = tray_page.start(config={"skipDrives": ALL_DRIVES}, app_window=True)

    clicked_at = TrayMenu(wine_prefix, tmp_path).choose("Quit")

    assert app.running.wait(timeout=30).returncode == 0
    closed_at = wait_for(app.page.closed_at, timeout=10, what="the page's window to close")
    assert closed_at - clicked_at < 2.0


def test_a_page_cut_off_from_its_program_says_so_until_the_way_is_open_again(
        hostile_fixture, page_driver):
    """Through a proxy that cuts the page's event stream and refuses new ones,
    the page takes its running program for gone; it is not gone for good. The
    product's name is hostile: it must reach the bridge's line as it is."""
    address, port, key = hostile_fixture.address()
    page_host = Host(port, key)
    assert hostile_fixture.wait_for_recorded(1) == [address]
    proxy = CuttingProxy(port)
    driver = page_driver
    line = gone_line(HOSTILE_PRODUCT)
    try:
        driver.open(f"http://127.0.0.1:{proxy.port}/index.html#{key}")
        driver.wait_text("#out", "from page", timeout=30)
        hears(driver, page_host, "before the cut")

        proxy.cut_streams()
        driver.wait(f"{NOTICE} === {json.dumps(line)}", timeout=10)
        # The program counts a window whose page has no stream as closed.
        hostile_fixture.wait_for_line("^close: prevented$", timeout=10)
        assert driver.eval("window.__BRIDGE__.invoke('echo', {text: 'x'})"
                           ".then(() => 'answered', (error) => error)") == line
        # It keeps looking for its program, and saying that it is not running.
        tries = driver.request_paths().count(STREAM)
        holds(lambda: driver.eval(NOTICE) == line, seconds=GONE_RETRY + 1.0, what="the line")
        assert driver.request_paths().count(STREAM) > tries, "the page stopped looking"

        proxy.pass_streams()
        driver.wait(f"{NOTICE} === null", timeout=GONE_RETRY + 5.0)
        assert driver.eval("window.__BRIDGE__.invoke('echo', {text: 'back'})") == "back"
        hears(driver, page_host, "after the cut")
        # The window is the program's open one again: "Show" brings it
        # forward rather than starting another.
        assert page_host.invoke("show_main") == {"ok": True, "value": True}
        holds(lambda: hostile_fixture.recorded() == [address], seconds=5.0,
              what="one start of the window")
    finally:
        proxy.close()


def test_a_refusal_of_the_pages_key_or_address_is_not_its_program_answering(
        fixture, host, page_driver):
    """A page that takes its program for gone, whose tries are then answered
    403 (its key refused) or 421 (its address refused): that is some other
    server at the port, not its program, and the line stays until the
    program itself answers."""
    proxy = CuttingProxy(host.port)
    driver = page_driver
    line = gone_line("Fixture")
    try:
        driver.open(f"http://127.0.0.1:{proxy.port}/index.html#{host.key}")
        driver.wait_text("#out", "from page", timeout=30)
        proxy.cut_streams()
        driver.wait(f"{NOTICE} === {json.dumps(line)}", timeout=10)
        for status in (403, 421):
            proxy.answer_streams_with(status)
            tries = driver.request_paths().count(STREAM)
            wait_for(lambda: driver.request_paths().count(STREAM) >= tries + 2,
                     timeout=3 * GONE_RETRY, what=f"two tries of the page answered {status}")
            assert driver.eval(NOTICE) == line, f"a {status} took the line away"
        proxy.pass_streams()
        driver.wait(f"{NOTICE} === null", timeout=GONE_RETRY + 5.0)
    finally:
        proxy.close()


@pytest.fixture
def own_tray_page(own_prefix, tmp_path, request):
    """The tray run's page in a prefix and on a display of the test's own,
    whose tray keeps the icon of a killed program."""
    tolvane = Tolvane(own_prefix, tmp_path)
    page = TrayPage(tolvane, own_prefix, tmp_path, request)
    yield page
    page.finish()
    tolvane.end_all()


# Every button of the page, and the line under its box where it says what
# went wrong.
BUTTONS = [("#save", "#msg"), ("#clear", "#msg"), ("#rescan", "#msg"), ("#dash", "#pairmsg"),
           ("#link", "#pairmsg"), ("#sync", "#pairmsg"), ("#unlink", "#pairmsg")]


def test_a_page_whose_program_was_killed_says_so_and_keeps_looking_slowly(own_tray_page):
    app = own_tray_page.start(config={"skipDrives": ALL_DRIVES}, app_window=True)
    page = app.page
    line = gone_line("Tolvane")

    os.kill(unix_pid_of_program(app.running), signal.SIGKILL)
    killed_at = time.monotonic()

    page.wait(f"{NOTICE} === {json.dumps(line)}", timeout=15)
    assert time.monotonic() - killed_at < 5.0
    # The line is the topmost thing on the page.
    assert page.eval("document.elementFromPoint(480, 10).tagName") == "BRIDGE-NOTICE"
    # It keeps looking for the program, at a slow pace, and the line stays.
    streams = page.request_paths().count(STREAM)
    watched = 4 * GONE_RETRY
    holds(lambda: page.eval(NOTICE) == line, seconds=watched, what="the line")
    tries = page.request_paths().count(STREAM) - streams
    assert watched / GONE_RETRY - 2 <= tries <= watched / GONE_RETRY + 1, \
        f"{tries} tries to open the event stream in {watched} s"

    # Every button says the same. The linked half of the pairing box is shown
    # as on a linked PC; its buttons answer the same whatever showed it. The
    # line covers none of them: each is clicked where it is, as by a mouse.
    page.answer_dialogs(accept=True)
    page.eval("document.getElementById('pairon').hidden = false")
    for button, box in BUTTONS:
        page.eval(f"document.querySelector('{box}').textContent = ''")
        page.click(button)
        try:
            page.wait_text(box, line, timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{button}: {error}") from None
    assert page.page_errors() == []


LOG_FILE_LINE = re.compile(r"^scripts/run: the log file is (.+)/logs/tolvane\.log$", re.M)


def browser_processes(profile: Path) -> list:
    """The processes whose command line names the profile folder. Chromium's
    helpers write their command line over as one text, spaces between the
    arguments."""
    wanted = re.compile(re.escape(f"--user-data-dir={profile}".encode()) + rb"(?:[\0 ]|$)")
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted.search((entry / "cmdline").read_bytes()):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def test_scripts_run_leaves_no_browser_of_its_profile_after_quit(wine_prefix, tmp_path):
    """The README's scripts/run, on the session's virtual display: the page
    opens in Chromium through tools/open_page_in_chromium.sh, and Quit takes
    that browser with it."""
    stderr_path = tmp_path / "run.stderr"
    env = wine_prefix.env({"TOLVANE_CHROMIUM_PROFILE": None})
    with open(tmp_path / "run.stdout", "wb") as out, open(stderr_path, "wb") as err:
        run = subprocess.Popen([str(ROOT / "scripts" / "run")], env=env, cwd=tmp_path,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               start_new_session=True)
    profile = None
    try:
        data_dir = wait_for(lambda: LOG_FILE_LINE.search(stderr_path.read_text()), timeout=240,
                            what="the run's data folder").group(1)
        profile = Path(data_dir) / "webview"
        wait_for(lambda: browser_processes(profile), timeout=120,
                 what=f"Chromium on the profile {profile}")
        wait_for_window(wine_prefix.display, "^Tolvane$")

        TrayMenu(wine_prefix, tmp_path).choose("Quit")

        assert run.wait(timeout=60) == 0
        wait_for(lambda: not browser_processes(profile), timeout=5,
                 what=lambda: f"the end of Chromium on the profile (left: "
                              f"{browser_processes(profile)})")
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        for pid in browser_processes(profile) if profile else []:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
