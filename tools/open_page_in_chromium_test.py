#!/usr/bin/env python3
"""open_page_in_chromium.sh with a stand-in chromium that writes down its
arguments, and a stand-in id that says which user runs it."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("open_page_in_chromium.sh")
ADDRESS = "http://127.0.0.1:41173/index.html#c7d4 05&x='y'"

RECORDING_CHROMIUM = """#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done > "$RECORD"
"""


class OpenPageInChromium(unittest.TestCase):

    def test_opens_the_address_in_app_mode_with_our_profile(self):
        # uid, whether Chromium must get the sandbox switch
        for uid, no_sandbox in [("0", True), ("1000", False)]:
            with self.subTest(uid=uid), tempfile.TemporaryDirectory() as folder:
                bin_dir = Path(folder) / "bin"
                bin_dir.mkdir()
                (bin_dir / "chromium").write_text(RECORDING_CHROMIUM)
                (bin_dir / "id").write_text(f"#!/bin/sh\necho {uid}\n")
                for tool in bin_dir.iterdir():
                    tool.chmod(0o755)
                profile = Path(folder) / "data folder" / "webview"
                record = Path(folder) / "arguments"
                env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin", RECORD=str(record),
                           TOLVANE_CHROMIUM_PROFILE=str(profile))
                result = subprocess.run(["sh", str(SCRIPT), ADDRESS], env=env, timeout=60,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                arguments = record.read_text().splitlines()
                self.assertEqual(arguments[0] == "--no-sandbox", no_sandbox, arguments)
                self.assertEqual(arguments[1 if no_sandbox else 0:], [
                    "--app=" + ADDRESS,
                    "--user-data-dir=" + str(profile),
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                ])
                self.assertTrue(profile.is_dir())

    def test_without_chromium_it_says_what_is_missing(self):
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, PATH=folder, TOLVANE_CHROMIUM_PROFILE=folder)
            result = subprocess.run(["/bin/sh", str(SCRIPT), ADDRESS], env=env, timeout=60,
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 127)
            self.assertIn("chromium is needed", result.stderr)


if __name__ == "__main__":
    unittest.main()
