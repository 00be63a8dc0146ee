"""The shell's window after the user has closed it, shown in a stand-in browser
(tests/stand_in_browser) that, like real browsers, keeps its process running
once its last window is closed."""
import pytest

from desktop_fixture import wait_for_window
from harness import BUILD, wait_for, winpath
from shell_fixture_run import FIXTURE_EXE, Display, Fixture, Host

STAND_IN_EXE = BUILD / "tests" / "stand_in_browser.exe"


class StandIn:
    """What the stand-in browsers of one test wrote down."""

    def __init__(self, folder):
        self.file = folder / "stand-in.txt"

    def lines(self, kind):
        """The fields after the kind of each line of that kind ("start", "closed", "end")."""
        try:
            text = self.file.read_text()
        except FileNotFoundError:
            return []
        return [line.split(" ", 1)[1] for line in text.splitlines()
                if line.startswith(kind + " ")]


def test_show_after_a_close_starts_the_page_again_while_the_old_browser_runs_on(
        wine_prefix, tmp_path):
    for exe in (FIXTURE_EXE, STAND_IN_EXE):
        if not exe.exists():
            pytest.fail(f"{exe} is missing: build first (scripts/build)")
    stand_in = StandIn(tmp_path)
    display = Display(wine_prefix)
    fixture = Fixture(wine_prefix, display, tmp_path, env={
        "SHELL_FIXTURE_BROWSER": winpath(STAND_IN_EXE),
        "STAND_IN_BROWSER_RECORD": winpath(stand_in.file)})
    try:
        address, port, key = fixture.address()
        first_pid, first_address = wait_for(lambda: stand_in.lines("start"), timeout=60,
                                            what="the first browser")[0].split(" ", 1)
        assert first_address == address
        host = Host(port, key)

        # While the page is open, show only brings its window forward.
        assert host.invoke("show_main") == {"ok": True, "value": True}

        # The user closes the window; its page's stream ends, the process stays.
        wine_prefix.wine(STAND_IN_EXE, "--close")
        fixture.wait_for_line(r"^close: prevented$", timeout=30)
        assert stand_in.lines("closed") == [first_pid]
        assert len(stand_in.lines("start")) == 1

        assert host.invoke("show_main") == {"ok": True, "value": True}
        starts = wait_for(lambda: len(stand_in.lines("start")) == 2 and stand_in.lines("start"),
                          timeout=30, what="the page to be started again")
        second_pid, second_address = starts[1].split(" ", 1)
        assert second_address == address
        assert second_pid != first_pid
        assert stand_in.lines("end") == []  # the old browser ran on throughout
        wait_for_window(display.name, "^http://127\\.0\\.0\\.1:")
    finally:
        fixture.stop()
