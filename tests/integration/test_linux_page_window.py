"""The page window of scripts/run's Linux launcher (tools/open_page_in_chromium.sh)
in Debian's Chromium, on displays of their own, with a window manager
(openbox) and without: its inside has the size the program asks for, and it
is dark before the page paints."""
import os
import signal
import socket
import subprocess

import pytest

from desktop_fixture import Rect, capture, geometry, xdotool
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


@pytest.fixture
def bare_desktop():
    own = OwnDesktop(window_manager=False)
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


def steady_pixels(display, rect: Rect) -> bytes:
    """The window's pixels once two captures in a row agree."""
    last = [None]

    def steady():
        pixels = capture(display, rect)
        same = pixels == last[0]
        last[0] = pixels
        return pixels if same else None

    return wait_for(steady, timeout=30, what="a steady picture of the window", interval=0.2)


def test_the_window_is_dark_until_the_page_paints(bare_desktop, tmp_path):
    # A page host that takes the request and never answers: the window shows
    # what Chromium paints before the page for as long as the test looks.
    silent = socket.create_server(("127.0.0.1", 0))
    window = None
    try:
        window = PageWindow(bare_desktop, tmp_path,
                            f"http://127.0.0.1:{silent.getsockname()[1]}/index.html#key")
        x, y, width, height = geometry(bare_desktop, window.window)
        pixels = steady_pixels(bare_desktop, Rect(x, y, width, height))
        brightest = max(pixels)
        assert brightest <= 0x50, f"a channel of the window reads {brightest:#x} before the page"
    finally:
        if window is not None:
            window.end()
        silent.close()
