"""The shell's window after the user has closed it: Show starts the page again,
on the same address, whichever way the browser went. Two browsers: the fixture
program itself, which only writes the address down and ends (the test's own
event stream stands for the open page), and a stand-in (tests/stand_in_browser)
that, like real browsers, keeps its process running once its last window is
closed."""
import pytest

from desktop_fixture import wait_for_window
from harness import BUILD, require_file, wait_for, winpath
from shell_fixture_run import FIXTURE_EXE, Display, Fixture, Host

STAND_IN_EXE = BUILD / "tests" / "stand_in_browser.exe"


class RecordingBrowser:
    """The fixture program as the browser; the page is the test's stream."""

    def __init__(self, folder):
        self.env = {}
        self.stream = None

    def open_page(self, host):
        self.stream = host.open_events()

    def close(self, prefix, fixture):
        conn, stream = self.stream
        stream.close()
        conn.close()

    def addresses(self, fixture):
        return fixture.recorded()

    def check_started_again(self, display):
        pass


class StandInBrowser:
    """The stand-in browser: it opens the page's stream itself, and says what
    it did in its record, one line each: "start PID ADDRESS", "closed PID",
    "end PID"."""

    def __init__(self, folder):
        require_file(STAND_IN_EXE, "build first (scripts/build)")
        self.file = folder / "stand-in.txt"
        self.env = {"SHELL_FIXTURE_BROWSER": winpath(STAND_IN_EXE),
                    "STAND_IN_BROWSER_RECORD": winpath(self.file)}

    def lines(self, kind):
        """The fields after the kind of each line of that kind."""
        try:
            text = self.file.read_text()
        except FileNotFoundError:
            return []
        return [line.split(" ", 1)[1] for line in text.splitlines()
                if line.startswith(kind + " ")]

    def pids(self):
        return [start.split(" ", 1)[0] for start in self.lines("start")]

    def open_page(self, host):
        pass  # the stand-in's own stream is the page's

    def close(self, prefix, fixture):
        prefix.wine(STAND_IN_EXE, "--close")

    def addresses(self, fixture):
        return [start.split(" ", 1)[1] for start in self.lines("start")]

    def check_started_again(self, display):
        first, second = self.pids()
        assert second != first
        assert self.lines("closed") == [first]
        assert self.lines("end") == []  # the old browser ran on throughout
        wait_for_window(display.name, "^http://127\\.0\\.0\\.1:")


@pytest.mark.parametrize("browser_kind", [RecordingBrowser, StandInBrowser],
                         ids=["browser-that-ends", "browser-that-runs-on"])
def test_show_after_a_close_starts_the_page_again(wine_prefix, tmp_path, browser_kind):
    require_file(FIXTURE_EXE, "build first (scripts/build)")
    browser = browser_kind(tmp_path)
    display = Display(wine_prefix)
    fixture = Fixture(wine_prefix, display, tmp_path, env=browser.env)
    try:
        address, port, key = fixture.address()
        host = Host(port, key)
        wait_for(lambda: browser.addresses(fixture), timeout=60, what="the first browser")
        assert browser.addresses(fixture) == [address]
        browser.open_page(host)

        # While the page is open, show only brings its window forward.
        assert host.invoke("show_main") == {"ok": True, "value": True}

        # The user closes the window; its page's stream ends, and the handler
        # turns the close request into hiding.
        browser.close(wine_prefix, fixture)
        fixture.wait_for_line(r"^close: prevented$", timeout=30)
        assert host.call("windows", "is_visible") == {"ok": True, "value": False}
        assert fixture.process.poll() is None
        assert browser.addresses(fixture) == [address]

        # Showing the hidden window starts its browser again, on the same page.
        assert host.invoke("show_main") == {"ok": True, "value": True}
        wait_for(lambda: len(browser.addresses(fixture)) >= 2, timeout=30,
                 what="the page to be started again")
        assert browser.addresses(fixture) == [address, address]
        assert host.call("windows", "is_visible") == {"ok": True, "value": True}
        browser.check_started_again(display)
    finally:
        fixture.stop()
