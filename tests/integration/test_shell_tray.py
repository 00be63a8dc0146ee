"""The desktop shell's tray icon and its menu, clicked with xdotool in the
window Wine shows for tray icons when no tray host runs."""
import os
import subprocess
import time

import pytest

from harness import wait_for
from shell_fixture_run import FIXTURE_EXE, Display, Fixture


@pytest.fixture
def display(wine_prefix):
    if not FIXTURE_EXE.exists():
        pytest.skip(f"{FIXTURE_EXE} is missing: build the shell_fixture target")
    return Display(wine_prefix)


def xdotool(display, *args):
    env = dict(os.environ, DISPLAY=display.name)
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=20).stdout


def geometry(display, window):
    values = dict(line.split("=", 1) for line in xdotool(
        display, "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def visible_windows(display):
    return set(xdotool(display, "search", "--onlyvisible", "--name", "").split())


def test_left_click_opens_the_menu_and_an_item_reaches_the_handler(wine_prefix, display,
                                                                   tmp_path):
    fixture = Fixture(wine_prefix, display, tmp_path)
    try:
        fixture.address()
        tray = wait_for(lambda: xdotool(display, "search", "--onlyvisible", "--name",
                                    "Wine System Tray").split())[0]
        x, y, _, _ = geometry(display, tray)
        before = visible_windows(display)
        xdotool(display, "mousemove", str(x + 8), str(y + 8), "click", "1")
        menu = wait_for(lambda: sorted(visible_windows(display) - before))[0]
        mx, my, width, height = geometry(display, menu)
        assert height >= 2 * 15  # both items: the disabled status line, then "First item"
        # The first line is disabled: clicking it chooses nothing.
        xdotool(display, "mousemove", str(mx + width // 2), str(my + height // 4))
        time.sleep(0.3)
        xdotool(display, "click", "1")
        time.sleep(1)
        assert not any(line.startswith("menu:") for line in fixture.lines)
        # The second line is "First item", whose handler ends the program with 5.
        if menu not in visible_windows(display):
            before = visible_windows(display)
            xdotool(display, "mousemove", str(x + 8), str(y + 8), "click", "1")
            menu = wait_for(lambda: sorted(visible_windows(display) - before))[0]
            mx, my, width, height = geometry(display, menu)
        xdotool(display, "mousemove", str(mx + width // 2), str(my + height * 3 // 4))
        time.sleep(0.3)
        xdotool(display, "click", "1")
        fixture.wait_for_line(r"^menu: first$")
        assert fixture.wait() == 5
    finally:
        fixture.stop()
