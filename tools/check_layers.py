#!/usr/bin/env python3
"""Fails when an #include in src/ points up the layer order or sideways.

The libraries stand in layers; a file may include its own library and any
library of a lower layer. Libraries of one layer know nothing of each other,
except for the pairs written out below, which are part of the design.
"""
import pathlib
import re
import sys

LAYERS = [
    {"common"},
    {"json"},
    {"core"},
    {"detect", "pair", "sync", "shell", "app_config"},
    {"main"},
]

# Sideways includes within one layer that the design has: the upload reads the
# detection's report and sends through the service client; the built-in
# configuration is made of the shell's types.
ALLOWED_SIDEWAYS = {
    ("sync", "detect"),
    ("sync", "pair"),
    ("app_config", "shell"),
}

# The shell is a general desktop shell: it knows nothing of this program, so
# of the libraries below it only the general-purpose ones.
SHELL_MAY_INCLUDE = {"common", "json", "shell"}

# The page host is a part of the shell with a folder of its own; of the rest
# of the shell it needs only these few headers, so that it can be read, and
# moved, on its own.
PAGE_HOST = "shell/page_host"
PAGE_HOST_MAY_INCLUDE = {
    "shell/app_context.h",
    "shell/invocation.h",
    "shell/shell_log.h",
    "shell/win_handles.h",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z_]+)/[^"]*)"', re.MULTILINE)


def layer_of(library):
    for index, members in enumerate(LAYERS):
        if library in members:
            return index
    return None


def check(src):
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        library = relative.split("/")[0]
        in_page_host = relative.startswith(PAGE_HOST + "/")
        own = layer_of(library)
        if own is None:
            problems.append(f"{path}: library {library} has no layer")
            continue
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            included, target = match.group(1), match.group(2)
            line = text.count("\n", 0, match.start()) + 1
            if (in_page_host and target == "shell" and not included.startswith(PAGE_HOST + "/")
                    and included not in PAGE_HOST_MAY_INCLUDE):
                problems.append(f"{path}:{line}: the page host includes {included} of the shell")
            if target == library:
                continue
            other = layer_of(target)
            if other is None:
                problems.append(f"{path}:{line}: includes unknown library {target}")
            elif other > own:
                problems.append(f"{path}:{line}: {library} includes {target}, a higher layer")
            elif other == own and (library, target) not in ALLOWED_SIDEWAYS:
                problems.append(f"{path}:{line}: {library} includes {target} sideways")
            elif library == "shell" and target not in SHELL_MAY_INCLUDE:
                problems.append(f"{path}:{line}: the shell includes program code ({target})")
    return problems


def self_test():
    """The check itself must catch what it is for: run it on a made-up tree."""
    import tempfile

    cases = {
        "core/up.cpp": '#include "detect/x.h"\n',
        "detect/side.cpp": '#include "pair/x.h"\n',
        "shell/program.cpp": '#include "core/log.h"\n',
        "pair/fine.cpp": '#include "core/log.h"\n#include "pair/y.h"\n',
        "sync/allowed.cpp": '#include "detect/x.h"\n',
        "shell/page_host/reaching.cpp": '#include "shell/tray.h"\n',
        "shell/page_host/own.cpp": '#include "shell/page_host/x.h"\n#include "shell/shell_log.h"\n',
    }
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in cases.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        flagged = {pathlib.Path(p.split(":")[0]).relative_to(root).as_posix() for p in check(root)}
    expected = {"core/up.cpp", "detect/side.cpp", "shell/program.cpp", "shell/page_host/reaching.cpp"}
    if flagged != expected:
        print(f"check_layers: self-test flagged {sorted(flagged)}, expected {sorted(expected)}")
        return False
    return True


def main():
    if not self_test():
        return 1
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) out of layer order")
        return 1
    print("check_layers: every include points down the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
