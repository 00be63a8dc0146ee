"""The Linux side of a program run under Wine, read from /proc: which process
runs the program, and the figures of its status file."""
import re
from pathlib import Path


def program_pid(session: int, exe_name: str) -> int:
    """The Wine process that runs the program: in the session of the started
    `wine` (started with a session of its own), with the program's name on its
    command line."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            cmdline = (entry / "cmdline").read_bytes().decode("utf-8", "replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == session and exe_name.lower() in cmdline.lower():
            return int(entry.name)
    raise SystemExit(f"no Wine process runs {exe_name}")


def status_field(path: Path, name: str) -> int:
    """A number of a /proc status file (kB for the memory figures); 0 when absent."""
    m = re.search(rf"^{name}:\s+(\d+)", path.read_text(), re.M)
    return int(m.group(1)) if m else 0
