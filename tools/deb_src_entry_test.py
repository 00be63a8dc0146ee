#!/usr/bin/env python3
"""deb_src_entry.py on sample machines: each row is a folder standing in for /
with its os-release and apt source files, and the file of ours it must leave."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).with_name("deb_src_entry.py")
OWN = "etc/apt/sources.list.d/tolvane-deb-src.sources"

OS_RELEASE = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_CODENAME=bookworm\nID=debian\n'

HEADER = ("# Source packages from the same Debian archive as the binary entries beside\n"
          "# this file. Written by Tolvane's scripts/setup, which rewrites or removes it.\n")

DEBIAN_SOURCES = """\
Types: deb
# a comment inside the stanza
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.test/debian
Suites: bookworm-backports
Components: main
Enabled: no
"""

VENDOR_SOURCES = """\
Types: deb
URIs: https://vendor.test/node
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
"""

DERIVED_FROM_DEBIAN_SOURCES = HEADER + """\
Types: deb-src
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

SOURCES_LIST = """\
# deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.test/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.test/debian bookworm-updates main
# deb-src http://mirror.test/debian bookworm main
deb http://security.mirror.test/debian-security bookworm-security main  # security
deb https://vendor.test/apt cloud-sdk-bookworm main
"""

DERIVED_FROM_SOURCES_LIST = HEADER + """\
Types: deb-src
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://security.mirror.test/debian-security
Suites: bookworm-security
Components: main
"""

INLINE_KEY_SOURCES = """\
Types: deb
URIs: http://mirror.test/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NlOOQ3
 -----END PGP PUBLIC KEY BLOCK-----
"""

DERIVED_FROM_INLINE_KEY = HEADER + """\
Types: deb-src
URIs: http://mirror.test/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NlOOQ3
 -----END PGP PUBLIC KEY BLOCK-----
"""

# What the first setup script wrote, with a fixed mirror.
OLD_OWN_FILE = """\
Types: deb-src
URIs: http://old-mirror.test/debian
Suites: bookworm
Components: main
"""

# name, files of the machine, exit code, what it prints, our file after (None: absent)
CASES = [
    ("release entries of a .sources file; vendor, disabled and unknown files left out", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list.d/debian.sources": DEBIAN_SOURCES,
        "etc/apt/sources.list.d/vendor.sources": VENDOR_SOURCES,
        "etc/apt/sources.list.d/other.sources.disabled": DEBIAN_SOURCES.replace("debian", "x"),
    }, 0, "wrote", DERIVED_FROM_DEBIAN_SOURCES),
    ("one-line entries: options, comments, cdrom; lines of one archive share a stanza", {
        "usr/lib/os-release": OS_RELEASE,
        "etc/apt/sources.list": SOURCES_LIST,
    }, 0, "wrote", DERIVED_FROM_SOURCES_LIST),
    ("a key written inline into Signed-By is copied whole", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list.d/debian.sources": INLINE_KEY_SOURCES,
    }, 0, "wrote", DERIVED_FROM_INLINE_KEY),
    ("our old file with a fixed mirror is rewritten", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list.d/debian.sources": DEBIAN_SOURCES,
        OWN: OLD_OWN_FILE,
    }, 0, "wrote", DERIVED_FROM_DEBIAN_SOURCES),
    ("a deb-src entry of the machine's own makes ours go", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list.d/debian.sources": DEBIAN_SOURCES.replace(
            "Types: deb\n# a", "Types: deb deb-src\n# a"),
        OWN: OLD_OWN_FILE,
    }, 0, "removed", None),
    ("a commented-out deb-src entry does not count", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list": SOURCES_LIST,
        OWN: DERIVED_FROM_SOURCES_LIST,
    }, 0, "", DERIVED_FROM_SOURCES_LIST),
    ("no Debian entry of the release: nothing is changed", {
        "etc/os-release": OS_RELEASE,
        "etc/apt/sources.list.d/vendor.sources": VENDOR_SOURCES,
        "etc/apt/sources.list.d/debian.sources": DEBIAN_SOURCES.replace("bookworm", "trixie"),
        OWN: OLD_OWN_FILE,
    }, 1, "", OLD_OWN_FILE),
    ("no codename in os-release: nothing is changed", {
        "etc/os-release": "ID=debian\n",
        "etc/apt/sources.list.d/debian.sources": DEBIAN_SOURCES,
    }, 1, "", None),
]


def run_tool(root):
    return subprocess.run([sys.executable, str(TOOL), str(root)], capture_output=True,
                          text=True, timeout=60)


class DebSrcEntry(unittest.TestCase):

    def test_cases(self):
        for name, files, code, said, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for relative, text in files.items():
                    (root / relative).parent.mkdir(parents=True, exist_ok=True)
                    (root / relative).write_text(text, encoding="utf-8")
                result = run_tool(root)
                self.assertEqual(result.returncode, code, result.stderr)
                if code != 0:
                    self.assertIn("deb_src_entry: ", result.stderr)
                self.assertTrue(result.stdout.startswith(said), result.stdout)
                own = root / OWN
                if expected is None:
                    self.assertFalse(own.exists())
                else:
                    self.assertEqual(own.read_text(encoding="utf-8"), expected)
                left = sorted(p.name for p in own.parent.iterdir()) if own.parent.exists() else []
                self.assertFalse([n for n in left if n.endswith(".new")], left)
                # A second run finds everything in step and changes nothing.
                again = run_tool(root)
                self.assertEqual((again.returncode, again.stdout), (code, ""))
                if expected is not None:
                    self.assertEqual(own.read_text(encoding="utf-8"), expected)


if __name__ == "__main__":
    unittest.main()
