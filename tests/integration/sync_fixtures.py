"""Game folders with SavedVariables files, and reading what an upload leaves behind."""

import json
import os
import re
import subprocess
from pathlib import Path

from harness import log_entries, winpath

START_LINE = "Tolvane desktop 0.1.0 starting"
NOT_LINKED = "Not linked. Enter a code from your dashboard."
STATUS_TIME = re.compile(r"^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{2} \d{2}:\d{2}$")


def lua_file(export: str) -> str:
    """A Tolvane.lua as the addon writes it, with the export quoted the Lua way."""
    quoted = export.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return ('TolvaneDB = {\n\t["settings"] = {\n\t\t["lastExportAt"] = 1700000000,\n\t},\n'
            f'\t["lastExport"] = "{quoted}",\n}}\n')


class Game:
    """A game root with one flavour folder and account or character files in it."""

    def __init__(self, root: Path, flavour="_retail_"):
        self.root = root
        self.flavour_dir = root / flavour
        (self.flavour_dir / "Interface" / "AddOns" / "Tolvane").mkdir(parents=True,
                                                                      exist_ok=True)
        self.account_dir = self.flavour_dir / "WTF" / "Account"
        self.account_dir.mkdir(parents=True, exist_ok=True)

    def account_file(self, account="ACC1") -> Path:
        return self.account_dir / account / "SavedVariables" / "Tolvane.lua"

    def character_file(self, account="ACC1", realm="Realm", character="Anna") -> Path:
        return self.account_dir / account / realm / character / "SavedVariables" / "Tolvane.lua"

    @staticmethod
    def write(path: Path, text: str):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)

    def key(self, path: Path) -> str:
        """The record key of a file: its Windows path as tolvane.exe spells it."""
        return winpath(path)

    @property
    def root_arg(self) -> str:
        return winpath(self.root)


def export_hash(export: str) -> int:
    """SipHash-1-3 with a zero key over the export and 0xFF: CPython's own hash of
    bytes when PYTHONHASHSEED is 0."""
    return next(iter(export_hashes([export])))


def export_hashes(exports) -> dict:
    """export_hash of many exports in one interpreter, as {hash: export}."""
    exports = list(exports)
    code = ("import json, sys\n"
            "for e in json.load(sys.stdin): print(hash(e.encode() + b'\\xff') % 2**64)")
    out = subprocess.run(["/usr/bin/python3", "-c", code], input=json.dumps(exports), text=True,
                         capture_output=True, check=True,
                         env={**os.environ, "PYTHONHASHSEED": "0"})
    return dict(zip(map(int, out.stdout.split()), exports))


def upload_state(data_dir: Path):
    path = data_dir / "upload-state.json"
    return json.loads(path.read_text(encoding="utf-8")) if path.exists() else None


def upload_messages(lines):
    """(level, message) of the upload and watch lines of the last run in the log
    lines (the log file is shared by every run of a test), in order."""
    starts = [i for i, line in enumerate(lines) if line.endswith("] " + START_LINE)]
    return [(e.level, e.message) for e in log_entries(lines[starts[-1] if starts else 0:])
            if e.message.startswith(("upload:", "watch:"))]

