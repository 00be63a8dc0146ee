"""The README's scripts/run on a desktop of its own with a window manager
(openbox), as a person uses it: the page window's inside is 960 x 680."""
import os
import signal
import subprocess
from pathlib import Path

import pytest

from desktop_fixture import geometry, wait_for_window
from harness import ROOT, end_prefix, make_prefix, wait_for
from own_desktop import OwnDesktop
from test_page_window_end import LOG_FILE_LINE

pytestmark = [pytest.mark.long, pytest.mark.window_manager]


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
            env = self.prefix.env({"TOLVANE_CHROMIUM_PROFILE": None})
            with open(folder / "run.stdout", "wb") as out, open(stderr_path, "wb") as err:
                self.run = subprocess.Popen([str(ROOT / "scripts" / "run")], env=env, cwd=folder,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            start_new_session=True)
            self.data_dir = Path(wait_for(lambda: LOG_FILE_LINE.search(stderr_path.read_text()),
                                          timeout=240, what="the run's data folder").group(1))
            self.window = wait_for_window(self.desktop.name, "^Tolvane$", timeout=120)
        except BaseException:
            self.end()
            raise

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


def test_the_window_is_960_by_680_inside(desktop_run):
    # An application window is the page alone inside the window manager's frame.
    assert geometry(desktop_run.desktop.name, desktop_run.window)[2:] == (960, 680)
