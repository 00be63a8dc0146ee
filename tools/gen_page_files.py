#!/usr/bin/env python3
"""Writes the C++ source that holds the page files, Brotli-compressed.

Usage: gen_page_files.py BROTLI_COMMAND UI_DIR OUTPUT_CPP

Every file below UI_DIR becomes one entry keyed by its path with a leading
slash and forward slashes ("/index.html"). The files are compressed with the
host's brotli command at quality 11. Beside the table goes the script digest
list a content-security policy would use: 'sha256-<base64>' of main.js.
"""

import base64
import hashlib
import os
import subprocess
import sys


def compress(brotli, path):
    result = subprocess.run([brotli, "--quality=11", "--stdout", "--", path],
                            check=True, stdout=subprocess.PIPE)
    return result.stdout


def c_array(name, data):
    lines = []
    for start in range(0, len(data), 20):
        chunk = data[start:start + 20]
        lines.append("    " + ", ".join("0x%02x" % b for b in chunk) + ",")
    body = "\n".join(lines) if lines else "    0x00,"
    return "alignas(8) constexpr std::uint8_t %s[] = {\n%s\n};\n" % (name, body)


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7f:
            out.append(ch)
        else:
            raise SystemExit("page file names must be printable ASCII: %r" % text)
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    brotli, ui_dir, output = sys.argv[1:]

    paths = []
    for folder, dirs, files in os.walk(ui_dir):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(folder, name)
            key = "/" + os.path.relpath(full, ui_dir).replace(os.sep, "/")
            paths.append((key, full))
    paths.sort()
    if not any(key == "/index.html" for key, _ in paths):
        raise SystemExit("%s has no index.html" % ui_dir)

    arrays = []
    entries = []
    digests = []
    for index, (key, full) in enumerate(paths):
        name = "page_file_%d" % index
        data = compress(brotli, full)
        arrays.append("// %s\n%s" % (key, c_array(name, data)))
        entries.append("        {%s, std::span<const std::uint8_t>(%s, %d)},"
                       % (cpp_string(key), name, len(data)))
        if key == "/main.js":
            with open(full, "rb") as f:
                digest = base64.b64encode(hashlib.sha256(f.read()).digest()).decode()
            digests.append("'sha256-%s'" % digest)

    text = [
        "// Made from the ui folder at build time by tools/gen_page_files.py. Do not edit.",
        "",
        "#include <cstdint>",
        "#include <span>",
        "",
        '#include "app_config/embedded_pages.h"',
        "",
        "namespace tolvane {",
        "",
        "namespace {",
        "",
        "\n".join(arrays),
        "}  // namespace",
        "",
        "shell::PageFiles embedded_page_files() {",
        "    shell::PageFiles pages;",
        "    pages.files = {",
        "\n".join(entries),
        "    };",
        "    pages.script_digests = {%s};" % ", ".join(cpp_string(d) for d in digests),
        "    return pages;",
        "}",
        "",
        "}  // namespace tolvane",
        "",
    ]
    content = "\n".join(text)
    # Rewrite only on change, so an unchanged page does not rebuild its users.
    try:
        with open(output, "r", encoding="ascii") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(content)


if __name__ == "__main__":
    main()
