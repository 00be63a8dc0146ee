"""A desktop of a test's own: a virtual display, with a window manager
(openbox) when the test asks for one, and what tests read of its windows.
The session's display has no window manager; one started there would change
every other test's windows.

- OwnDesktop(window_manager): the display (its name in .name); stop() ends it.
- wm_state(display, window): "Normal", "Iconic", or None where no window
  manager keeps the window.
- active_window(display), focused_window(display): window ids, or None.
- stacking(display): the top-level windows, topmost first.
- pids_with_argument(argument): the processes whose command line has it.
"""
import os
import re
import subprocess
from pathlib import Path

from harness import XServer, require_program, wait_for
from desktop_fixture import xdotool


def x_tool(display, *args) -> str:
    return subprocess.run([*map(str, args)], env=dict(os.environ, DISPLAY=str(display)),
                          capture_output=True, text=True, timeout=20).stdout


class OwnDesktop:
    def __init__(self, window_manager: bool):
        require_program("Xvfb")
        require_program("xdotool")
        require_program("xprop", "scripts/setup installs it (x11-utils)")
        if window_manager:
            require_program("openbox")
        self.x_server = XServer()
        self.name = self.x_server.name
        self.window_manager = None
        try:
            if window_manager:
                self.window_manager = subprocess.Popen(
                    ["openbox"], env=dict(os.environ, DISPLAY=self.name),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
                # It is ready once it has put its mark on the root window.
                wait_for(lambda: "window id" in x_tool(self.name, "xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"),
                         what="openbox on the display")
        except BaseException:
            self.stop()
            raise

    def __str__(self):
        return self.name

    def stop(self):
        if self.window_manager is not None and self.window_manager.poll() is None:
            self.window_manager.terminate()
            self.window_manager.wait(timeout=10)
        self.x_server.stop()


def wm_state(display, window):
    found = re.search(r"window state: (\w+)", x_tool(display, "xprop", "-id", window, "WM_STATE"))
    return found.group(1) if found else None


def active_window(display):
    return xdotool(display, "getactivewindow").strip() or None


def focused_window(display):
    return xdotool(display, "getwindowfocus").strip() or None


def stacking(display) -> list:
    """The root's children as decimal ids, topmost first (xwininfo lists them so)."""
    tree = x_tool(display, "xwininfo", "-root", "-children")
    return [str(int(hex_id, 16)) for hex_id in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M)]


def pids_with_argument(argument: str) -> list:
    wanted = argument.encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted in (entry / "cmdline").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue
    return found
