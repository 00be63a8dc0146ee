"""The README's scripts/run on a desktop of its own with a window manager
(openbox), as a person uses it: the page window's inside is 960 x 680, "Show"
brings it back from minimized without opening another, and "Open dashboard"
opens the dashboard in a browser window."""
import os
import signal
import subprocess
from pathlib import Path

import pytest

from desktop_fixture import TrayMenu, geometry, visible_windows, wait_for_window, xdotool
from harness import ROOT, end_prefix, make_prefix, wait_for
from own_desktop import OwnDesktop, active_window, pids_with_argument, wm_state
from test_page_window_end import LOG_FILE_LINE

pytestmark = [pytest.mark.long, pytest.mark.window_manager]

DASHBOARD = "https://tolvane.app/dashboard"


class DesktopRun:
    """scripts/run in a prefix and on a display of its own, its window shown."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.desktop = OwnDesktop(window_manager=True)
        self.prefix = None
        self.run = None
        try:
            self.prefix = make_prefix(self.desktop.name)
            stderr_path = folder / "run.stderr"
            # Everything scripts/run sets, it sets itself.
            env = self.prefix.env({name: None for name in (
                "TOLVANE_CHROMIUM_PROFILE", "TOLVANE_BROWSER_PROFILE", "TOLVANE_LOG_FILE",
                "TOLVANE_WEBVIEW_RAISE")})
            with open(folder / "run.stdout", "wb") as out, open(stderr_path, "wb") as err:
                self.run = subprocess.Popen([str(ROOT / "scripts" / "run")], env=env, cwd=folder,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            start_new_session=True)
            self.data_dir = Path(wait_for(lambda: LOG_FILE_LINE.search(stderr_path.read_text()),
                                          timeout=240, what="the run's data folder").group(1))
            self.window = wait_for_window(self.desktop.name, "^Tolvane$", timeout=120)
            self.menu = TrayMenu(self.prefix, folder)
        except BaseException:
            self.end()
            raise

    def log_messages(self):
        try:
            return (self.data_dir / "logs" / "tolvane.log").read_text().splitlines()
        except FileNotFoundError:
            return []

    def browsers(self, profile: str):
        """The Chromiums started on the profile folder of the data folder."""
        return pids_with_argument(f"--user-data-dir={self.data_dir / profile}")

    def end(self):
        if self.run is not None and self.run.poll() is None:
            os.killpg(self.run.pid, signal.SIGKILL)
            self.run.wait()
        if self.prefix is not None:
            # Every process of this run's browsers has its profile, inside the
            # prefix, in its command line.
            wanted = str(self.prefix.path).encode()
            for entry in Path("/proc").iterdir():
                try:
                    if entry.name.isdigit() and wanted in (entry / "cmdline").read_bytes():
                        os.kill(int(entry.name), signal.SIGKILL)
                except OSError:
                    continue
            end_prefix(self.prefix)
        self.desktop.stop()


@pytest.fixture
def desktop_run(tmp_path):
    run = DesktopRun(tmp_path)
    yield run
    run.end()


def test_the_window_is_960_by_680_inside_and_show_brings_it_back_from_minimized(desktop_run):
    display, window = desktop_run.desktop.name, desktop_run.window
    # An application window is the page alone inside the window manager's frame.
    assert geometry(display, window)[2:] == (960, 680)
    pages = desktop_run.browsers("webview")
    assert len(pages) == 1, pages

    xdotool(display, "windowminimize", window)
    wait_for(lambda: wm_state(display, window) == "Iconic", what="the window minimized")
    desktop_run.menu.choose("Show Tolvane")

    wait_for(lambda: wm_state(display, window) == "Normal" and active_window(display) == window,
             timeout=5, what=lambda: f"the window restored and active (its state: "
                                     f"{wm_state(display, window)})")
    assert visible_windows(display, "^Tolvane$") == [window]
    assert desktop_run.browsers("webview") == pages
    assert geometry(display, window)[2:] == (960, 680)


def test_open_dashboard_opens_the_dashboard_in_a_browser_window(desktop_run):
    display = desktop_run.desktop.name
    desktop_run.menu.choose("Open dashboard")

    # No desktop default works for root here: the browser is Debian's Chromium,
    # with a profile of its own in the data folder.
    browser = wait_for(lambda: [pid for pid in desktop_run.browsers("browser")
                                if pid in pids_with_argument(DASHBOARD)], timeout=60,
                       what="Chromium on the dashboard")[0]
    wait_for(lambda: xdotool(display, "search", "--onlyvisible", "--pid", browser).split(),
             timeout=60, what="the dashboard's window")
    assert [m for m in desktop_run.log_messages() if "[WARN] browser:" in m] == []
