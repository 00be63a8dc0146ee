"""Helpers for tests that look at windows on the session's display (the prefix's
display, `wine_prefix.display`): xdotool, window rectangles, screen text, the
tray icon with its menu and tooltip, and a browser for the page.

- xdotool(display, *args), visible_windows(display, name_regex), geometry(display,
  window), wait_for_window(display, name_regex, timeout): X windows by title.
- window_rects(prefix, window_class): the rectangles of the visible windows of one
  Windows class, found by tests/window_rects.exe inside the prefix.
- screen_rows(display, rect, folder, name): the text rows OCR reads in a part of
  the screen once it has stopped changing, each with its middle.
- reads_as(ocr, expected), assert_reads(rows, expected): OCR compared with slack
  for a misread letter, never for another text.
- TrayMenu(prefix, folder): the tray icon of the one program on the display; its
  menu's rows (rows(), lines()), choose(text), and tooltip_lines().
- browser_script(folder, display): a Unix script that Wine can start as the
  page's browser (TOLVANE_WEBVIEW_BROWSER); it notes the page address and starts
  Debian's Chromium in application mode with a fresh profile. Returns
  (script path, BrowserRecord); call record.end() when done.
"""
import os
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from harness import BUILD, require_file, require_program, wait_for

WINDOW_RECTS_EXE = BUILD / "tests" / "window_rects.exe"
MENU_CLASS = "#32768"
TOOLTIP_CLASS = "tooltips_class32"
# Menu-sized text reads well once enlarged this much.
OCR_SCALE = 4


def xdotool(display, *args) -> str:
    """xdotool's output; `display` is a display name or has one as its text."""
    return subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=str(display)),
                          capture_output=True, text=True, timeout=20).stdout


def visible_windows(display, name_regex="") -> list:
    return xdotool(display, "search", "--onlyvisible", "--name", name_regex).split()


def geometry(display, window):
    """(x, y, width, height) of the window on the screen. xwininfo, since under a
    reparenting window manager xdotool gives the place inside the frame."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=str(display)),
                         capture_output=True, text=True, timeout=20).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return tuple(int(values[name]) for name in ("Absolute upper-left X", "Absolute upper-left Y",
                                                "Width", "Height"))


def wait_for_window(display, name_regex, timeout=60.0):
    """The id of the first visible window whose title matches."""
    return wait_for(lambda: visible_windows(display, name_regex), timeout,
                    what=f"a window titled {name_regex!r}", interval=0.25)[0]


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int


def window_rects(prefix, window_class) -> list:
    """The visible top-level windows of a Windows class, as screen rectangles."""
    require_file(WINDOW_RECTS_EXE, "build the window_rects target (scripts/build)")
    _, out, _ = prefix.wine(WINDOW_RECTS_EXE, window_class, timeout=60)
    return [Rect(*map(int, line.split())) for line in out.splitlines() if line.strip()]


def capture(display, rect: Rect) -> bytes:
    """The screen's pixels inside the rectangle, as raw RGB."""
    shot = subprocess.run(
        ["import", "-display", str(display), "-window", "root", "-crop",
         f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True, timeout=30)
    assert shot.returncode == 0, shot.stderr.decode("utf-8", "replace")
    return shot.stdout


def settled_capture(display, rect: Rect, timeout=30.0) -> bytes:
    """The pixels once two captures in a row agree and show more than one colour:
    a window still being drawn on a busy machine is not read half done."""
    last = [None]

    def settled():
        pixels = capture(display, rect)
        same = pixels == last[0] and len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3))) > 1
        last[0] = pixels
        return pixels if same else None

    return wait_for(settled, timeout, what="a steady picture of the window", interval=0.2)


@dataclass(frozen=True)
class Row:
    text: str
    x: int  # the middle of the row's text, in screen coordinates
    y: int


def screen_rows(display, rect: Rect, folder: Path, name: str) -> list:
    """The text rows that OCR reads inside the rectangle, top to bottom. The
    picture is kept as `name`.png in the folder, for people to look at."""
    require_program("tesseract")
    require_program("convert")
    pixels = settled_capture(display, rect)
    image = folder / f"{name}.png"
    subprocess.run(["convert", "-size", f"{rect.width}x{rect.height}", "-depth", "8", "rgb:-",
                    "-resize", f"{OCR_SCALE * 100}%", str(image)], input=pixels, check=True,
                   capture_output=True, timeout=30)
    out = subprocess.run(["tesseract", str(image), "-", "--psm", "6", "tsv"], capture_output=True,
                         text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    lines = {}
    words = {}
    for record in out.stdout.splitlines()[1:]:
        fields = record.split("\t")
        if len(fields) < 12:
            continue
        level, key = fields[0], tuple(fields[2:5])
        left, top, width, height = map(int, fields[6:10])
        if level == "4":
            lines[key] = (left + width / 2, top + height / 2)
        elif level == "5" and fields[11].strip():
            words.setdefault(key, []).append(fields[11].strip())
    rows = [Row(" ".join(words[key]), rect.x + round(mid_x / OCR_SCALE),
                rect.y + round(mid_y / OCR_SCALE))
            for key, (mid_x, mid_y) in lines.items() if key in words]
    return sorted(rows, key=lambda row: row.y)


def edit_distance(a: str, b: str) -> int:
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def reads_as(ocr_text: str, expected: str) -> bool:
    """OCR may misread a letter here and there ("&" for "a", "l" for "I"): one
    character in twenty, and at least one, may differ; more makes another text."""
    return edit_distance(" ".join(ocr_text.split()), expected) <= max(1, len(expected) // 20)


def assert_reads(lines, expected):
    """Each OCR line reads as the expected text in its place, and there are as many."""
    texts = [row.text if isinstance(row, Row) else row for row in lines]
    assert len(texts) == len(expected) and all(map(reads_as, texts, expected)), \
        f"OCR read {texts}, expected {expected}"


class TrayMenu:
    """The tray icon of the one program running on the display, in the window Wine
    shows for tray icons when no tray host runs, and its menu and tooltip."""

    def __init__(self, prefix, folder: Path):
        require_program("xdotool")
        self.prefix = prefix
        self.display = prefix.display
        self.folder = folder
        self.tray = wait_for_window(self.display, "^Wine System Tray$")

    def icon(self):
        """Where the icon is, with the tray's window raised: a browser window
        shown on the display may cover it."""
        xdotool(self.display, "windowraise", self.tray)
        x, y, _, _ = geometry(self.display, self.tray)
        return x + 8, y + 8

    def menu_rect(self):
        rects = window_rects(self.prefix, MENU_CLASS)
        return rects[0] if rects else None

    def open(self) -> Rect:
        """Clicks the icon; the menu's rectangle once it shows."""
        x, y = self.icon()
        xdotool(self.display, "mousemove", x, y, "click", 1)
        return wait_for(self.menu_rect, what="the tray menu")

    def rows(self, name, count=None) -> list:
        """Opens the menu and reads its rows; the menu stays open."""
        rect = self.open()
        rows = screen_rows(self.display, rect, self.folder, name)
        assert count is None or len(rows) == count, f"the menu's rows read {rows}"
        return rows

    def lines(self, name) -> list:
        """The menu's rows as OCR reads them; the menu is closed again after."""
        rows = self.rows(name)
        self.close()
        return [row.text for row in rows]

    def click(self, row: Row):
        xdotool(self.display, "mousemove", row.x, row.y, "click", 1)

    def choose(self, text, name="menu") -> float:
        """Opens the menu and clicks the row that reads as the text; returns once
        the menu has closed, that is once the program's loop has taken the
        choice (its command then goes before anything asked of the loop later).
        Returns when (Unix seconds) the row was clicked."""
        rows = self.rows(name)
        chosen = [row for row in rows if reads_as(row.text, text)]
        assert chosen, f"no row of the menu reads {text!r}: {rows}"
        clicked_at = time.time()
        self.click(chosen[0])
        wait_for(lambda: self.menu_rect() is None, what=f"the menu to close after {text!r}")
        return clicked_at

    def close(self):
        """Escape, or else a click beside the menu, closes it."""
        rect = self.menu_rect()
        if rect is None:
            return
        xdotool(self.display, "key", "Escape")
        try:
            wait_for(lambda: self.menu_rect() is None, timeout=5, what="the menu to close")
        except AssertionError:
            xdotool(self.display, "mousemove", rect.x + rect.width + 200,
                    rect.y + rect.height + 200, "click", 1)
            wait_for(lambda: self.menu_rect() is None, what="the menu to close")

    def tooltip_lines(self, name) -> list:
        """The icon's tooltip as OCR reads it, after resting the pointer on the icon."""
        x, y = self.icon()
        away = (x + 200, y + 200)
        xdotool(self.display, "mousemove", *away)
        wait_for(lambda: not window_rects(self.prefix, TOOLTIP_CLASS), what="no tooltip")
        step = [0]

        def tooltip():
            # A tooltip shows once the pointer has moved over its tool and then
            # rested there; each try moves it a pixel, then lets it rest.
            step[0] ^= 1
            xdotool(self.display, "mousemove", x + step[0], y + step[0])
            try:
                return wait_for(lambda: window_rects(self.prefix, TOOLTIP_CLASS), timeout=5,
                                what="the tooltip", interval=0.25)[0]
            except AssertionError:
                return None

        rect = wait_for(tooltip, timeout=60, what="the tooltip")
        rows = screen_rows(self.display, rect, self.folder, name)
        xdotool(self.display, "mousemove", *away)
        wait_for(lambda: not window_rects(self.prefix, TOOLTIP_CLASS), what="the tooltip to go")
        return [row.text for row in rows]


class BrowserRecord:
    """What the browser script saw: the page address and the browser's process id."""

    def __init__(self, folder: Path):
        self.url_file = folder / "browser-url.txt"
        self.pid_file = folder / "browser-pid.txt"

    def wait_for_url(self, timeout=60.0) -> str:
        def url():
            return self.url_file.read_text().strip() if self.url_file.exists() else ""

        return wait_for(url, timeout, what="the browser's start")

    def end(self):
        try:
            pid = int(self.pid_file.read_text().strip())
        except (FileNotFoundError, ValueError):
            return
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def browser_script(folder: Path, display: str):
    require_program("chromium")
    chromium = shutil.which("chromium")
    record = BrowserRecord(folder)
    profile = folder / "browser-profile"
    script = folder / "browser.sh"
    script.write_text(f"""#!/bin/sh
echo "$1" > '{record.url_file}'
echo $$ > '{record.pid_file}'
export DISPLAY='{display}'
exec '{chromium}' --no-sandbox --disable-gpu --no-first-run --disable-background-networking \\
  --disable-component-update --disable-sync --user-data-dir='{profile}' --app="$1" \\
  >/dev/null 2>&1
""")
    script.chmod(0o755)
    return script, record
