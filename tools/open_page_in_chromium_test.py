#!/usr/bin/env python3
"""open_page_in_chromium.sh with a stand-in chromium that writes down its
arguments, its theme and whether its profile folder is there, and a stand-in
id that says which user runs it."""
import os
import platform
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("open_page_in_chromium.sh")
ADDRESS = "http://127.0.0.1:41173/index.html#c7d4 05&x='y'"

RECORDING_CHROMIUM = """#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done > "$RECORD"
for a in "$@"; do
  case "$a" in --user-data-dir=*) [ -d "${a#*=}" ] && echo "profile there" >> "$RECORD" ;; esac
done
echo "theme $GTK_THEME" >> "$RECORD"
"""


class Launch:
    """A folder with the stand-ins on PATH and the data folder's profile."""

    def __init__(self, folder, uid="1000"):
        self.folder = Path(folder)
        bin_dir = self.folder / "bin"
        bin_dir.mkdir()
        (bin_dir / "chromium").write_text(RECORDING_CHROMIUM)
        (bin_dir / "id").write_text(f"#!/bin/sh\necho {uid}\n")
        for tool in bin_dir.iterdir():
            tool.chmod(0o755)
        self.profile = self.folder / "data folder" / "webview"
        self.runs = Path(f"{self.profile}-runs")
        self.record = self.folder / "arguments"
        self.env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin", RECORD=str(self.record),
                        TOLVANE_CHROMIUM_PROFILE=str(self.profile))
        self.env.pop("TOLVANE_WEBVIEW_SIZE", None)

    def lock_profile(self, pid):
        """The lock Chromium keeps in a profile it runs on, naming a process."""
        self.profile.mkdir(parents=True, exist_ok=True)
        (self.profile / "SingletonLock").symlink_to(f"{platform.node()}-{pid}")

    def run(self, **env):
        result = subprocess.run(["sh", str(SCRIPT), ADDRESS], env=dict(self.env, **env),
                                timeout=60, capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return self.record.read_text().splitlines()


QUIET = ["--disable-background-networking", "--disable-component-update", "--disable-sync"]


class OpenPageInChromium(unittest.TestCase):

    def test_opens_the_address_in_app_mode_dark_and_sized_with_our_profile(self):
        # uid, TOLVANE_WEBVIEW_SIZE, the switches before the address
        for uid, size, switches in [
            ("0", "960x680", ["--no-sandbox", "--test-type", "--no-first-run",
                              "--force-dark-mode", "--window-size=960,680"]),
            ("1000", "1200x800", ["--no-first-run", "--force-dark-mode",
                                  "--window-size=1200,800"]),
            # A size that is not one is left to Chromium.
            ("1000", None, ["--no-first-run", "--force-dark-mode"]),
            ("1000", "960", ["--no-first-run", "--force-dark-mode"]),
            ("1000", "960x", ["--no-first-run", "--force-dark-mode"]),
            ("1000", "x680", ["--no-first-run", "--force-dark-mode"]),
            ("1000", "9x6x8", ["--no-first-run", "--force-dark-mode"]),
            ("1000", "-960x680", ["--no-first-run", "--force-dark-mode"]),
        ]:
            with self.subTest(uid=uid, size=size), tempfile.TemporaryDirectory() as folder:
                launch = Launch(folder, uid)
                arguments = launch.run(**({"TOLVANE_WEBVIEW_SIZE": size} if size else {}))
                self.assertEqual(arguments, [
                    *switches, "--app=" + ADDRESS, *QUIET, f"--user-data-dir={launch.profile}",
                    "profile there", "theme Adwaita:dark"])
                self.assertFalse(launch.runs.exists())

    def test_a_profile_held_by_a_running_chromium_gives_this_page_one_of_its_own(self):
        with tempfile.TemporaryDirectory() as folder:
            launch = Launch(folder)
            launch.lock_profile(os.getpid())
            stale = launch.runs / "999999999"  # no such process
            stale.mkdir(parents=True)
            alive = launch.runs / str(os.getppid())

            alive.mkdir()
            arguments = launch.run()

            own = [a for a in arguments if a.startswith("--user-data-dir=")]
            self.assertEqual(len(own), 1, arguments)
            own = Path(own[0].split("=", 1)[1])
            self.assertEqual(own.parent, launch.runs)
            self.assertIn("profile there", arguments)
            # Gone once its Chromium has ended, as is the one of a launcher
            # that is gone; a waiting launcher's stays.
            self.assertFalse(own.exists())
            self.assertFalse(stale.exists())
            self.assertTrue(alive.exists())

    def test_a_lock_of_a_process_that_is_gone_leaves_the_profile_to_this_page(self):
        with tempfile.TemporaryDirectory() as folder:
            launch = Launch(folder)
            launch.lock_profile(999999999)
            self.assertIn(f"--user-data-dir={launch.profile}", launch.run())

    def test_without_chromium_it_says_what_is_missing(self):
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, PATH=folder, TOLVANE_CHROMIUM_PROFILE=folder)
            result = subprocess.run(["/bin/sh", str(SCRIPT), ADDRESS], env=env, timeout=60,
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 127)
            self.assertIn("chromium is needed", result.stderr)


if __name__ == "__main__":
    unittest.main()
