"""Helpers for tests that look at the tray run's window on the session's display
(the prefix's display, `wine_prefix.display`).

- browser_script(folder, display): a Unix script that Wine can start as the
  page's browser (TOLVANE_WEBVIEW_BROWSER); it notes the page address and starts
  Debian's Chromium in application mode with a fresh profile. Returns
  (script path, BrowserRecord); call record.end() when done.
- wait_for_window(display, name_regex, timeout): the id of the first visible
  window whose title matches, or fails.
"""
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest


def visible_windows(display, name_regex):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                            env=dict(os.environ, DISPLAY=display), capture_output=True,
                            text=True, timeout=20)
    return result.stdout.split()


def wait_for_window(display, name_regex, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = visible_windows(display, name_regex)
        if found:
            return found[0]
        time.sleep(0.25)
    raise AssertionError(f"no window titled {name_regex!r} within {timeout} s")


class BrowserRecord:
    """What the browser script saw: the page address and the browser's process id."""

    def __init__(self, folder: Path):
        self.url_file = folder / "browser-url.txt"
        self.pid_file = folder / "browser-pid.txt"

    def wait_for_url(self, timeout=60.0) -> str:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.url_file.exists():
                text = self.url_file.read_text().strip()
                if text:
                    return text
            time.sleep(0.1)
        raise AssertionError("the browser was never started")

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
    chromium = shutil.which("chromium")
    if chromium is None:
        pytest.fail("Debian's chromium is needed (scripts/setup installs it)")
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
