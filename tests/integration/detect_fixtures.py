"""Game folders, registry keys and product.db files for the detection tests."""
import json
import os
import uuid
from pathlib import Path

from harness import winpath

# 2024-07-01 12:00:00 UTC: every SavedVariables file gets this last-write time.
FIXED_MTIME = 1719835200
FIXED_MODIFIED_UTC = "2024-07-01 12:00:00 +0000"

NO_INSTALL = "No World of Warcraft install found. Set your World of Warcraft folder below."

UNINSTALL_KEYS = [r"HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"]
BLIZZARD_KEYS = [r"HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Blizzard Entertainment",
                 r"HKEY_LOCAL_MACHINE\SOFTWARE\Blizzard Entertainment"]


def make_file(path: Path, content: bytes = b""):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content)
    os.utime(path, (FIXED_MTIME, FIXED_MTIME))
    return path


def game_root(base: Path, flavor="_retail_", accounts=()) -> Path:
    """A game root with one flavour folder holding WTF and the given accounts,
    each with an account-level Tolvane.lua of a few bytes."""
    (base / flavor / "WTF" / "Account").mkdir(parents=True, exist_ok=True)
    for account in accounts:
        make_file(base / flavor / "WTF" / "Account" / account / "SavedVariables" / "Tolvane.lua",
                  b"x = 1\n")
    return base


def empty_program_data(tmp_path: Path) -> dict:
    """Windows-side variables that point product.db at a folder without it."""
    folder = tmp_path / "programdata"
    folder.mkdir(exist_ok=True)
    return {"ProgramData": winpath(folder)}


def read_report(path: Path):
    return json.loads(path.read_text(encoding="utf-8"))


def pretty(value) -> str:
    """The report's pretty form: two blanks, ": " after keys, UTF-8 as is."""
    return json.dumps(value, indent=2, ensure_ascii=False)


def reg_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_hex(kind: int, text: str) -> str:
    """A value of the given type holding the text as UTF-16 with its NUL."""
    data = (text + "\0").encode("utf-16-le")
    return f"hex({kind:x}):" + ",".join(f"{b:02x}" for b in data)


class RegistryFixture:
    """Subkeys with names unique to one test below the real keys, deleted at the end."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.tag = uuid.uuid4().hex[:8]
        self.keys = []
        self.text = []

    def subkey(self, parent: str, name: str, **values) -> str:
        """Adds the subkey "<name> <tag>" with string values; a value given as
        (kind, text) is written as hex(kind)."""
        key = f"{parent}\\{name} {self.tag}"
        self.keys.append(key)
        self.text.append(f"[{key}]")
        for value_name, value in values.items():
            if isinstance(value, tuple):
                self.text.append(f'"{value_name}"={reg_hex(*value)}')
            else:
                self.text.append(f'"{value_name}"={reg_string(value)}')
        self.text.append("")
        return key

    def apply(self):
        self.prefix.reg_import("\n".join(self.text) + "\n")

    def remove(self):
        if self.keys:
            self.prefix.reg_import("\n".join(f"[-{key}]" for key in self.keys) + "\n")
