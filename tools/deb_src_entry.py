#!/usr/bin/env python3
"""Keeps apt's deb-src entry for the machine's own Debian archive in step with
its binary entries.

The build cross-compiles the Brotli decoder from Debian's source package, and
`apt-get source` needs a deb-src entry. Naming a mirror here would break every
machine that reaches Debian through another one, so the entry is taken from the
machine's enabled binary entries for its own release (their URIs, suites,
components and Signed-By), whatever mirror they name. Entries of other vendors
are left out by their suites, which do not carry the release's codename.

The entry lives in a file of its own, sources.list.d/tolvane-deb-src.sources:
it is rewritten when the binary entries change, and removed when the machine
gets a deb-src entry of its own (apt warns about entries given twice).

usage: deb_src_entry.py [ROOT]   (ROOT defaults to /; tests pass a folder)

Prints one line saying what it changed, nothing when the file was right
already. Exit code 1, with the reason on stderr, when the machine has no
Debian entry to take one from (nothing is changed then) or the file cannot be
written.
"""
import os
import re
import sys
from pathlib import Path

OWN_FILE_NAME = "tolvane-deb-src.sources"

HEADER = """\
# Source packages from the same Debian archive as the binary entries beside
# this file. Written by Tolvane's scripts/setup, which rewrites or removes it.
"""


class Entry:
    """One source entry, reduced to what a deb-src entry is made of."""

    def __init__(self, types, uris, suites, components, signed_by=None, enabled=True):
        self.types = types
        self.uris = uris
        self.suites = suites
        self.components = components
        self.signed_by = signed_by
        self.enabled = enabled


def parse_deb822(text):
    """Entries of a .sources file. Field values keep their continuation lines,
    so that a key written inline into Signed-By is copied whole."""
    stanzas = []
    fields = {}
    name = None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields, name = {}, None
            continue
        if line[0] in " \t":
            if name is not None:
                fields[name] += "\n" + line.rstrip()
            continue
        key, colon, value = line.partition(":")
        if colon:
            name = key.strip().lower()
            fields[name] = value.strip()
    if fields:
        stanzas.append(fields)
    return [
        Entry(types=f.get("types", "").split(),
              uris=f.get("uris", "").split(),
              suites=f.get("suites", "").split(),
              components=f.get("components", "").split(),
              signed_by=f.get("signed-by"),
              enabled=f.get("enabled", "yes").strip().lower() != "no") for f in stanzas
    ]


ONE_LINE = re.compile(r"^(deb|deb-src)\s+(?:\[([^\]]*)\]\s*)?(\S+)\s+(\S+)\s*(.*)$")


def parse_one_line(text):
    """Entries of a sources.list file (one entry a line, '#' starts a comment)."""
    entries = []
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        match = ONE_LINE.match(line)
        if not match:
            continue
        kind, options, uri, suite, components = match.groups()
        signed_by = None
        for option in (options or "").split():
            key, _, value = option.partition("=")
            if key == "signed-by":
                signed_by = value
        entries.append(Entry([kind], [uri], [suite], components.split(), signed_by))
    return entries


def read_entries(apt_dir: Path):
    """Every entry apt reads, except those of our own file."""
    files = [apt_dir / "sources.list"]
    parts = apt_dir / "sources.list.d"
    if parts.is_dir():
        files += sorted(p for p in parts.iterdir() if p.name != OWN_FILE_NAME)
    entries = []
    for path in files:
        if not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        if path.suffix == ".sources":
            entries += parse_deb822(text)
        elif path.suffix == ".list":
            entries += parse_one_line(text)
    return entries


def release_codename(root: Path):
    for path in (root / "etc" / "os-release", root / "usr" / "lib" / "os-release"):
        if path.is_file():
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                key, _, value = line.partition("=")
                if key.strip() == "VERSION_CODENAME":
                    return value.strip().strip("\"'") or None
            return None
    return None


def release_suites(entry, codename):
    """The entry's suites of this release: the codename itself and its
    -updates, -security, -backports (or older /updates) companions."""
    return [
        s for s in entry.suites
        if s == codename or s.startswith(codename + "-") or s.startswith(codename + "/")
    ]


def debian_entries(entries, kind, codename):
    out = []
    for e in entries:
        if not e.enabled or kind not in e.types or not e.components:
            continue
        uris = [u for u in e.uris if not u.startswith("cdrom:")]
        suites = release_suites(e, codename)
        if uris and suites:
            out.append(Entry([kind], uris, suites, e.components, e.signed_by))
    return out


def source_stanzas(binary_entries):
    """deb-src stanzas for the binary entries; entries that differ only in
    their suites (a sources.list has one line per suite) share a stanza."""
    merged = {}
    for e in binary_entries:
        key = (tuple(e.uris), tuple(e.components), e.signed_by)
        suites = merged.setdefault(key, [])
        suites += [s for s in e.suites if s not in suites]
    stanzas = []
    for (uris, components, signed_by), suites in merged.items():
        lines = [
            "Types: deb-src",
            "URIs: " + " ".join(uris),
            "Suites: " + " ".join(suites),
            "Components: " + " ".join(components),
        ]
        if signed_by is not None:
            # A key given inline starts on the next line.
            lines.append("Signed-By:" + ("" if signed_by.startswith("\n") else " ") + signed_by)
        stanzas.append("\n".join(lines) + "\n")
    return stanzas


def write_file(path: Path, text: str):
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_name("." + path.name + ".new")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def keep_in_step(root: Path):
    """Brings our file in step with the machine's entries; returns what it did
    ("" when nothing), or raises LookupError when there is nothing to take."""
    apt_dir = root / "etc" / "apt"
    own_file = apt_dir / "sources.list.d" / OWN_FILE_NAME
    codename = release_codename(root)
    if codename is None:
        raise LookupError("os-release names no VERSION_CODENAME, so the Debian entries "
                          "cannot be told from others")
    entries = read_entries(apt_dir)
    if debian_entries(entries, "deb-src", codename):
        if own_file.exists():
            own_file.unlink()
            return f"removed {own_file}: the machine has a deb-src entry of its own"
        return ""
    stanzas = source_stanzas(debian_entries(entries, "deb", codename))
    if not stanzas:
        raise LookupError(f"no enabled Debian entry for {codename} in {apt_dir} "
                          "to take a deb-src entry from")
    text = HEADER + "\n".join(stanzas)
    if own_file.is_file() and own_file.read_text(encoding="utf-8", errors="replace") == text:
        return ""
    write_file(own_file, text)
    return f"wrote {own_file} from the machine's Debian entries"


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path("/")
    try:
        done = keep_in_step(root)
    except (LookupError, OSError) as e:
        print(f"deb_src_entry: {e}", file=sys.stderr)
        return 1
    if done:
        print(done)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
