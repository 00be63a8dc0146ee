#!/usr/bin/env python3
"""Copies the page files with the program's fixed values filled in.

Usage: fill_page_values.py FIXED_VALUES_H UI_DIR OUT_DIR

A page text names a fixed value as {{NAME}} (for example {{SERVICE_SITE_NAME}}),
so that the value has one definition: the string_view constant of that name in
FIXED_VALUES_H. Values are filled into HTML files only, HTML-escaped; a name
that is not defined there, or a placeholder in any other file, stops the build.
Files that are no longer in UI_DIR are removed from OUT_DIR.
"""

import html
import os
import re
import sys

CONSTANT = re.compile(
    r'^\s*inline\s+constexpr\s+std::string_view\s+([A-Z][A-Z0-9_]*)\s*=\s*"((?:[^"\\]|\\.)*)"\s*;',
    re.M)
PLACEHOLDER = re.compile(r"\{\{([A-Za-z0-9_]*)\}\}")
C_ESCAPES = {"\\\\": "\\", '\\"': '"', "\\'": "'", "\\n": "\n", "\\t": "\t"}


def c_string_value(body):
    def unescape(match):
        text = match.group(0)
        if text not in C_ESCAPES:
            raise SystemExit("unsupported escape %r in a fixed value" % text)
        return C_ESCAPES[text]
    return re.sub(r"\\.", unescape, body)


def fixed_values(header):
    with open(header, encoding="utf-8") as f:
        return {name: c_string_value(body) for name, body in CONSTANT.findall(f.read())}


def fill(text, values, path):
    def value(match):
        name = match.group(1)
        if name not in values:
            raise SystemExit("%s: {{%s}} names no fixed value" % (path, name))
        return html.escape(values[name], quote=True)
    if not path.endswith(".html") and PLACEHOLDER.search(text):
        raise SystemExit("%s: fixed values are filled into HTML files only" % path)
    return PLACEHOLDER.sub(value, text)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def remove_others(out_dir, keep):
    """A file taken out of the page must not linger in the served copy."""
    for folder, _, files in os.walk(out_dir):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.normpath(path) not in keep:
                os.unlink(path)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    header, ui_dir, out_dir = sys.argv[1:]
    values = fixed_values(header)
    written = set()
    for folder, dirs, files in os.walk(ui_dir):
        dirs.sort()
        for name in sorted(files):
            source = os.path.join(folder, name)
            target = os.path.join(out_dir, os.path.relpath(source, ui_dir))
            with open(source, "rb") as f:
                data = f.read()
            if name.endswith((".html", ".js", ".css")):
                data = fill(data.decode("utf-8"), values, source).encode("utf-8")
            write(target, data)
            written.add(os.path.normpath(target))
    remove_others(out_dir, written)


if __name__ == "__main__":
    main()
