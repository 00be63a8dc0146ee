"""The page window of scripts/run's Linux launcher (tools/open_page_in_chromium.sh)
in Debian's Chromium, on displays of their own, with a window manager
(openbox) and without: its inside has the size the program asks for."""
import os
import signal
import subprocess

import pytest

from desktop_fixture import xdotool
from harness import ROOT, require_program, wait_for
from own_desktop import OwnDesktop, pids_with_argument

LAUNCHER = ROOT / "tools" / "open_page_in_chromium.sh"

# A page whose title is its inside's size.
SIZE_PAGE = """<!doctype html><title>loading</title><script>
function tell() { document.title = innerWidth + "x" + innerHeight; }
tell();
addEventListener("resize", tell);
</script>"""


@pytest.fixture(params=[pytest.param("openbox", marks=pytest.mark.window_manager),
                        "no window manager"])
def desktop(request):
    own = OwnDesktop(window_manager=request.param == "openbox")
    yield own
    own.stop()


class PageWindow:
    """The launcher started on an address as the program starts it, with the
    profile in the test's folder."""

    def __init__(self, desktop, folder, address):
        require_program("chromium")
        self.desktop = desktop
        self.address = address
        self.env = dict(os.environ, DISPLAY=desktop.name,
                        TOLVANE_CHROMIUM_PROFILE=str(folder / "webview"),
                        TOLVANE_WEBVIEW_SIZE="960x680")
        self.launcher = subprocess.Popen([str(LAUNCHER), address], env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
        self.browser = wait_for(self.browsers, timeout=60,
                                what="Chromium on the page")[0]
        self.window = wait_for(self.windows, timeout=60, what="the page's window")[0]

    def browsers(self):
        return pids_with_argument("--app=" + self.address)

    def windows(self):
        return xdotool(self.desktop, "search", "--onlyvisible", "--pid", self.browser).split()

    def end(self):
        for pid in self.browsers():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            self.launcher.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.launcher.pid, signal.SIGKILL)
            self.launcher.wait()


def test_the_inside_is_the_size_the_program_asks_for(desktop, tmp_path):
    page = tmp_path / "size.html"
    page.write_text(SIZE_PAGE)
    window = PageWindow(desktop, tmp_path, page.as_uri() + "#key")
    try:
        def title():
            return xdotool(desktop, "getwindowname", window.window).strip()

        wait_for(lambda: title() == "960x680", timeout=30,
                 what=lambda: f"an inside of 960x680 (the page reads {title()})")
    finally:
        window.end()
