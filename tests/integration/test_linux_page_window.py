"""The page window of scripts/run's Linux launchers (tools/open_page_in_chromium.sh
and tools/raise_page_in_chromium.sh) in Debian's Chromium, on displays of
their own, with a window manager (openbox) and without: its inside has the
size the program asks for, it is dark before the page paints, and "Show"
brings it forward without opening another."""
import os
import signal
import socket
import subprocess

import pytest

from desktop_fixture import Rect, capture, geometry, xdotool
from harness import ROOT, require_program, wait_for
from own_desktop import OwnDesktop, active_window, focused_window, pids_with_argument, stacking, \
    wm_state

LAUNCHER = ROOT / "tools" / "open_page_in_chromium.sh"
RAISER = ROOT / "tools" / "raise_page_in_chromium.sh"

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
    profile and the program's log in the test's folder."""

    def __init__(self, desktop, folder, address):
        require_program("chromium")
        self.desktop = desktop
        self.address = address
        self.log = folder / "tolvane.log"
        self.env = dict(os.environ, DISPLAY=desktop.name, TOLVANE_LOG_FILE=str(self.log),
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

    def bring_forward(self):
        """Runs the raise script as "Show" does; returns its exit status."""
        return subprocess.run([str(RAISER), self.address], env=self.env, timeout=60,
                              stdin=subprocess.DEVNULL, capture_output=True).returncode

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


def test_show_brings_the_window_forward_and_opens_no_other(desktop, tmp_path):
    page = tmp_path / "page.html"
    page.write_text("<!doctype html><title>page</title>")
    window = PageWindow(desktop, tmp_path, page.as_uri() + "#key")
    cover = None
    try:
        if desktop.window_manager:
            xdotool(desktop, "windowminimize", window.window)
            wait_for(lambda: wm_state(desktop, window.window) == "Iconic",
                     what="the window minimized")
        else:
            # Nothing is minimized without a window manager: the window is covered.
            require_program("xmessage", "scripts/setup installs it (x11-utils)")
            cover = subprocess.Popen(["xmessage", "-geometry", "1280x1024+0+0", "cover"],
                                     env=dict(os.environ, DISPLAY=desktop.name),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cover_window = wait_for(
                lambda: xdotool(desktop, "search", "--onlyvisible", "--class", "^Xmessage$").split(),
                what="the covering window")[0]
            wait_for(lambda: stacking(desktop)[0] == cover_window, what="the window covered")

        assert window.bring_forward() == 0

        if desktop.window_manager:
            wait_for(lambda: wm_state(desktop, window.window) == "Normal" and
                     active_window(desktop) == window.window, timeout=5,
                     what=lambda: f"the window restored and active (state "
                                  f"{wm_state(desktop, window.window)})")
        else:
            wait_for(lambda: stacking(desktop)[0] == window.window and
                     focused_window(desktop) == window.window, timeout=5,
                     what="the window on top with the keyboard's focus")
        assert window.windows() == [window.window]
        assert window.browsers() == [window.browser]

        # Without its Chromium there is nothing to bring forward: nothing is
        # opened, and the program's log says so.
        window.end()
        assert window.bring_forward() == 1
        assert window.browsers() == []
        assert window.log.read_text().endswith(
            "[WARN] show: no Chromium shows this run's page, so none could be brought forward\n")
    finally:
        window.end()
        if cover is not None:
            cover.kill()
            cover.wait()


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
