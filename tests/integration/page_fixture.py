"""The tray run's page, opened in Debian's Chromium through playwright-core.

The program is started with TOLVANE_WEBVIEW_BROWSER naming a tiny script that
only writes down the page address it is given (one line per start); the test
then opens that address in headless Chromium, driven by tests/e2e/page_driver.mjs
(JSON lines over a pipe), and reads the page through it.

    from page_fixture import tray_page  # noqa: F401

    def test_x(tray_page):
        app = tray_page.start(config={...})
        app.page.click("#rescan")

Every page a test opens leaves a screenshot under test-artifacts/ at the end of
the test, for people to look at; its path is printed.
"""
import http.client
import json
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import ROOT, wait_for, winpath  # noqa: F401 (wait_for: for the tests)
from shell_fixture_run import Fixture

E2E_DIR = ROOT / "tests" / "e2e"
ARTIFACTS = ROOT / "test-artifacts"


class PageDriver:
    """One headless Chromium, driven by the node script; one page at a time."""

    def __init__(self, workdir: Path):
        if shutil.which("node") is None:
            pytest.fail("node is needed for the page tests")
        if not (E2E_DIR / "node_modules" / "playwright-core").exists():
            pytest.fail("playwright-core is missing: run scripts/setup (npm install in tests/e2e)")
        self._stderr = open(workdir / "page-driver.stderr", "w+b")
        self.process = subprocess.Popen(["node", "page_driver.mjs"], cwd=E2E_DIR,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self._stderr, text=True, bufsize=1)

    def request(self, op, **fields):
        self.process.stdin.write(json.dumps({"op": op, **fields}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            self._stderr.seek(0)
            raise AssertionError("the page driver ended: " +
                                 self._stderr.read().decode("utf-8", "replace"))
        answer = json.loads(line)
        if not answer["ok"]:
            raise AssertionError(f"{op} failed: {answer['error']}")
        return answer["value"]

    # The operations the tests use.
    def open(self, url):
        return self.request("open", url=url)

    def open_app(self, url):
        """Opens the address as the program shows it: in an application
        window of its own, which the page's script may close."""
        return self.request("open_app", url=url)

    def click(self, selector):
        return self.request("click", selector=selector)

    def press(self, selector, key):
        """Focuses the element and presses the key (e.g. "Enter")."""
        return self.request("press", selector=selector, key=key)

    def reload(self):
        """Loads the page again, as F5 does."""
        return self.request("reload")

    def fill(self, selector, value):
        return self.request("fill", selector=selector, value=value)

    def eval(self, expression):
        return self.request("eval", expression=expression)

    def wait(self, expression, timeout=20.0):
        """Waits until the expression (evaluated in the page) is truthy; returns it."""
        return self.request("wait", expression=expression, timeout=int(timeout * 1000))

    def text(self, selector):
        return self.eval(f"document.querySelector({json.dumps(selector)}).textContent")

    def wait_text(self, selector, text, timeout=20.0):
        expression = (f"(() => {{ const e = document.querySelector({json.dumps(selector)}); "
                      f"return e !== null && e.textContent === {json.dumps(text)}; }})()")
        try:
            self.wait(expression, timeout)
        except AssertionError:
            raise AssertionError(f"{selector} never read {text!r}; it reads "
                                 f"{self.eval(f'document.querySelector({json.dumps(selector)})?.textContent')!r}")

    def answer_dialogs(self, accept: bool):
        return self.request("dialogs", accept=accept)

    def dialog_messages(self):
        return self.request("dialog_messages")

    def page_errors(self):
        return self.request("page_errors")

    def request_paths(self):
        """The path of every request the page made, in order."""
        return self.request("requests")

    def closed_at(self):
        """When (Unix seconds) the page's window closed; None while it is open."""
        return self.request("closed_at")

    def screenshot(self, path: Path):
        path.parent.mkdir(parents=True, exist_ok=True)
        return self.request("screenshot", path=str(path))

    def close_page(self):
        return self.request("close_page")

    def quit(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(json.dumps({"op": "quit"}) + "\n")
                # Node ends only once its input has ended, too.
                self.process.stdin.close()
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self._stderr.close()


class AddressRecord:
    """The script the program starts as its browser: it appends the address."""

    def __init__(self, folder: Path):
        self.file = folder / "page-addresses.txt"
        self.script = folder / "record-address.sh"
        self.script.write_text(f"#!/bin/sh\necho \"$1\" >> '{self.file}'\n")
        self.script.chmod(0o755)

    def addresses(self):
        try:
            return [line for line in self.file.read_text().splitlines() if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for(self, count=1, timeout=60.0) -> str:
        """The address of the count-th start, once it has happened."""
        found = wait_for(lambda: self.addresses()[count - 1:], timeout,
                         what=lambda: f"start {count} of the window (so far "
                                      f"{len(self.addresses())})")
        return found[0]


# The address the program hands its browser: the page host's port, and the
# run's key in the fragment.
PAGE_ADDRESS = re.compile(r"^http://127\.0\.0\.1:(\d+)/index\.html#([0-9a-f]{64})$")


def page_host_of(address: str):
    """(port, key) of a page address."""
    match = PAGE_ADDRESS.match(address)
    assert match, f"not a page address: {address!r}"
    return int(match.group(1)), match.group(2)


class TrayRun:
    """A tray run started by start_tray_run, its page address handed out."""

    def __init__(self, running, record):
        self.running = running
        self.record = record
        self.address = record.wait_for(1)
        self.port, self.key = page_host_of(self.address)


def start_tray_run(tolvane, wine_prefix, tmp_path, config=None, api_base=None) -> TrayRun:
    """Starts the tray run on the session's display, with config.json written
    first when given, and TOLVANE_WEBVIEW_BROWSER naming a script that records
    the page address; returns once the page host has handed that out."""
    if config is not None:
        tolvane.write_config(config)
    record = AddressRecord(tmp_path)
    env = {"DISPLAY": wine_prefix.display}
    if api_base:
        env["TOLVANE_API_BASE"] = api_base
    running = tolvane.start(env=env, win_env={"TOLVANE_WEBVIEW_BROWSER": winpath(record.script)})
    return TrayRun(running, record)


class PageApp:
    """One tray run with its page open in the driver (unless asked not to)."""

    def __init__(self, run: TrayRun, page, tolvane):
        self.running = run.running
        self.record = run.record
        self.port, self.key = run.port, run.key
        self.page = page
        self.tolvane = tolvane

    def answer_from_program(self):
        """A command answered through the page. Commands run in turn on the
        program's event loop, so the answer shows that everything asked of it
        before (a menu click, a command) has been handled."""
        return self.page.eval("window.__BRIDGE__.invoke('log_path')")

    def wait_until_loaded(self):
        """Start-up has answered: link state, log path and the report are shown."""
        self.page.wait("document.getElementById('pairst').textContent !== '' && "
                       "document.getElementById('log').textContent !== '' && "
                       "document.getElementById('out').innerHTML !== ''")


class TrayPage:
    def __init__(self, tolvane, wine_prefix, tmp_path, request):
        self.tolvane = tolvane
        self.prefix = wine_prefix
        self.tmp_path = tmp_path
        self.request = request
        self.driver = None
        self.apps = []

    def read_config(self):
        return self.tolvane.read_config()

    def start(self, config=None, api_base=None, open_page=True, app_window=False) -> PageApp:
        """With app_window, the page opens in an application window, as the
        program shows it, instead of a tab."""
        run = start_tray_run(self.tolvane, self.prefix, self.tmp_path, config, api_base)
        if self.driver is None:
            self.driver = PageDriver(self.tmp_path)
        app = PageApp(run, self.driver, self.tolvane)
        self.apps.append(app)
        if open_page:
            if app_window:
                self.driver.open_app(run.address)
            else:
                self.driver.open(run.address)
            app.wait_until_loaded()
        return app

    def finish(self):
        if self.driver is not None:
            leave_screenshot(self.driver, self.request)
            self.driver.quit()
        for app in self.apps:
            app.running.kill()


def screenshot_path(request, suffix="") -> Path:
    """Where a test leaves a screenshot: named after the test."""
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.name)
    return ARTIFACTS / f"{name}{suffix}.png"


def leave_screenshot(driver, request, suffix=""):
    """The screenshot's path; None when none could be taken."""
    shot = screenshot_path(request, suffix)
    try:
        driver.screenshot(shot)
        print(f"\npage screenshot: {shot}")
        return shot
    except AssertionError:
        return None


@pytest.fixture
def page_driver(tmp_path, request):
    """A driver for a page the test opens itself; it leaves a screenshot of
    the page at the end of the test."""
    driver = PageDriver(tmp_path)
    yield driver
    leave_screenshot(driver, request)
    driver.quit()


@pytest.fixture
def tray_page(tolvane, wine_prefix, tmp_path, request):
    page = TrayPage(tolvane, wine_prefix, tmp_path, request)
    yield page
    page.finish()


# skipDrives values: the drive scan finds nothing on the machine's own drives
# (D: is where a test maps its fixture folders, when it does).
ALL_DRIVES = [chr(c) for c in range(ord("C"), ord("Z") + 1)]
ALL_DRIVES_BUT_D = [drive for drive in ALL_DRIVES if drive != "D"]




def hears(driver, host, text, timeout=30.0):
    """Waits until the shell fixture's page, open in the driver, shows the
    "changed" event with this text: its event stream is open. The event is
    sent again until it shows, since one sent before the page subscribed, or
    while its stream was down, is lost."""
    def attempt():
        try:
            answer = host.invoke("from_thread", {"text": text})
        except (OSError, http.client.HTTPException, AssertionError):
            # A host whose connections are all taken turns the call away (503).
            return False
        assert answer["ok"]
        try:
            driver.wait_text("#heard", text, timeout=1)
            return True
        except AssertionError:
            return False
    return wait_for(attempt, timeout=timeout, what=f"the page hearing {text!r}")


# A product name that breaks whatever puts it into a page unescaped: quotes and
# a backslash end or bend a script's string, "</script>" and "<!--<script>"
# end or swallow the script element, the line separators end a line of script
# in older engines, and markup and an entity would be read as such.
HOSTILE_PRODUCT = 'Q"\'\\</script><!--<script>\u2028\u2029&amp;<b>x</b>'


@pytest.fixture
def hostile_fixture(wine_prefix, display, tmp_path):
    """The shell fixture, named HOSTILE_PRODUCT."""
    f = Fixture(wine_prefix, display, tmp_path, env={"SHELL_FIXTURE_PRODUCT": HOSTILE_PRODUCT})
    yield f
    f.stop()
