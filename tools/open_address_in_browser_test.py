#!/usr/bin/env python3
"""open_address_in_browser.sh with stand-ins for xdg-open, xdg-settings,
chromium and id: which browser it starts, with what, and what the program's
log says when none shows the address."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("open_address_in_browser.sh")
ADDRESS = "https://tolvane.app/dashboard"
# The program's own log lines (tests/integration/harness.py reads them so).
LOG_LINE = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{4} \[WARN\] (.*)$")

# Each stand-in writes its name and arguments, one line, and ends with the
# status its variable gives.
STAND_IN = """#!/bin/sh
echo "$(basename "$0") $*" >> "$RECORD"
exit ${STATUS_NAME:-0}
"""


def run(folder, uid="1000", default="firefox.desktop", missing=(), status=None, address=ADDRESS):
    """Runs the script; returns (exit status, the stand-ins' lines, the log's lines)."""
    folder = Path(folder)
    bin_dir = folder / "bin"
    bin_dir.mkdir()
    for name in ("xdg-open", "chromium"):
        if name not in missing:
            variable = name.upper().replace("-", "_") + "_STATUS"
            (bin_dir / name).write_text(STAND_IN.replace("STATUS_NAME", variable))
    (bin_dir / "xdg-settings").write_text(f"#!/bin/sh\necho {default}\n")
    (bin_dir / "id").write_text(f"#!/bin/sh\necho {uid}\n")
    for tool in bin_dir.iterdir():
        tool.chmod(0o755)
    # Only these on PATH: a browser missing here must not be found elsewhere.
    for tool in ("date", "dirname", "mkdir", "basename"):
        (bin_dir / tool).symlink_to(shutil.which(tool))
    record = folder / "started"
    log = folder / "data" / "logs" / "tolvane.log"
    env = dict(os.environ, PATH=str(bin_dir), RECORD=str(record),
               TOLVANE_LOG_FILE=str(log), TOLVANE_BROWSER_PROFILE=str(folder / "browser"))
    env.update({f"{name}_STATUS": str(code) for name, code in (status or {}).items()})
    result = subprocess.run(["/bin/sh", str(SCRIPT), address], env=env, timeout=60,
                            capture_output=True, text=True)
    started = record.read_text().splitlines() if record.exists() else []
    logged = log.read_text().splitlines() if log.exists() else []
    return result.returncode, started, logged


class OpenAddressInBrowser(unittest.TestCase):

    def test_the_desktops_default_else_debians_chromium_with_a_profile_of_its_own(self):
        # uid, desktop default, failing stand-ins, what is started in turn
        for uid, default, status, started in [
            ("1000", "firefox.desktop", {}, [f"xdg-open {ADDRESS}"]),
            ("0", "firefox.desktop", {}, [f"xdg-open {ADDRESS}"]),
            ("1000", "chromium.desktop", {}, [f"xdg-open {ADDRESS}"]),
            ("1000", "firefox.desktop", {"XDG_OPEN": 4}, [
                f"xdg-open {ADDRESS}",
                "chromium --no-first-run --user-data-dir={profile} " + ADDRESS]),
            # Debian's Chromium refuses root through xdg-open: it is started
            # directly, without its sandbox.
            ("0", "chromium.desktop", {}, [
                "chromium --no-sandbox --test-type --no-first-run --user-data-dir={profile} "
                + ADDRESS]),
        ]:
            with self.subTest(uid=uid, default=default, status=status), \
                    tempfile.TemporaryDirectory() as folder:
                code, seen, logged = run(folder, uid, default, status=status)
                self.assertEqual(code, 0)
                self.assertEqual(seen, [line.format(profile=Path(folder) / "browser")
                                        for line in started])
                self.assertEqual(logged, [])

    def test_where_no_browser_shows_the_address_the_log_says_so(self):
        # failing or missing stand-ins, the log's message
        for missing, status, reasons in [
            ((), {"XDG_OPEN": 4, "CHROMIUM": 1},
             "xdg-open failed (status 4); Chromium ended with status 1 (its messages: "
             "{profile}/chromium.log)"),
            (("chromium",), {"XDG_OPEN": 3},
             "xdg-open failed (status 3); Debian's chromium is not installed"),
            (("xdg-open", "chromium"), {},
             "xdg-open is not installed; Debian's chromium is not installed"),
        ]:
            with self.subTest(missing=missing, status=status), \
                    tempfile.TemporaryDirectory() as folder:
                # The fragment, where a page address has its key, stays out.
                code, _, logged = run(folder, missing=missing, status=status,
                                      address=ADDRESS + "#secret")
                self.assertEqual(code, 1)
                self.assertEqual(len(logged), 1, logged)
                message = LOG_LINE.match(logged[0])
                self.assertIsNotNone(message, logged[0])
                self.assertEqual(message.group(1), f"browser: {ADDRESS} was not shown in a "
                                 "browser: " + reasons.format(profile=Path(folder) / "browser"))


if __name__ == "__main__":
    unittest.main()
