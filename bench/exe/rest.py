"""The tray run at rest beside a floor program, both under Wine.

The floor (bench/exe/floor_tray.cpp, cross-built here with the program's own
toolchain) makes a window and a tray icon, starts the same stand-in browser the
same way, and idles in its message loop. The tray run is `tolvane.exe` without
arguments; in a fresh prefix it finds no installation, so it watches nothing.
Each start gets a fresh prefix and a virtual display of its own, booted just
before and kept warm (a tray program ended with its icon shown slows the next
tray start in the same prefix by about 10 s, and on the same display too; a
prefix left idle for half a minute after its boot starts the next window some
seconds late), and the two programs are taken in turns, round after round.

  start       launch -> page window: from just before `wine PROGRAM` is started
              to the moment the stand-in browser (a shell script that notes the
              time and the address it was given) runs
  resident    VmRSS of the program's Wine process REST_S seconds after its
              start (Wine's loader and DLLs in that process included; the
              wineserver and Wine's own services are other processes)
  threads     the threads of that process at the same moment
  switches/s  the sum of voluntary and involuntary context switches of all its
              threads (/proc/PID/task/*/status), over the COUNT_S seconds that
              follow, per second

With --where, the last round also prints the resident memory of both processes
by mapping (/proc/PID/smaps), so what the program holds over the floor shows.

Usage: rest.py TOLVANE_EXE [ROUNDS] [--where]"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "integration"))
from harness import XServer, winpath  # noqa: E402  (the test bed's own)
from wine_process import program_pid, status_field  # noqa: E402

REST_S = 15.0
COUNT_S = 20.0
STARTED_WITHIN_S = 60.0


def run_quietly(cmd, env=None, timeout=300):
    """Output to /dev/null, never a pipe: Wine's helpers inherit and keep it."""
    with open(os.devnull, "wb") as null:
        subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=null, stderr=null,
                       timeout=timeout, check=True)


def build_floor(out_dir: Path) -> Path:
    floor = out_dir / "floor_tray.exe"
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-std=c++20", "-O2", "-municode",
                    "-mwindows", "-static", "-Wall", "-Wextra", "-Werror",
                    str(HERE / "floor_tray.cpp"), "-o", str(floor), "-lshell32"],
                   check=True)
    return floor


class Prefix:
    """A fresh Wine prefix on a display of its own, booted, its wineserver kept warm."""

    def __init__(self, work: Path, name: str):
        self.path = work / name
        self.xserver = None
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "TOLVANE_API_BASE")}
        self.env.update(WINEPREFIX=str(self.path), WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        TZ="UTC")

    def boot(self):
        self.path.mkdir(parents=True)
        self.xserver = XServer()
        self.env["DISPLAY"] = self.xserver.name
        run_quietly(["wineserver", "-p"], self.env, 60)
        run_quietly(["wineboot", "-i"], self.env)
        return self

    def end(self):
        with open(os.devnull, "wb") as null:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=null, stderr=null)
        if self.xserver:
            self.xserver.stop()
            self.xserver = None
        shutil.rmtree(self.path, ignore_errors=True)


def switches(pid: int) -> int:
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            status = task / "status"
            total += status_field(status, "voluntary_ctxt_switches")
            total += status_field(status, "nonvoluntary_ctxt_switches")
        except OSError:
            pass  # a thread that ended in between
    return total


def resident_by_mapping(pid: int) -> dict:
    """KiB resident per mapping name (the file's name, or [heap], [stack], anonymous)."""
    sizes = {}
    name = None
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        head = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            name = Path(head[5]).name if len(head) > 5 and head[5].startswith("/") else (
                head[5] if len(head) > 5 else "anonymous")
        elif head and head[0] == "Rss:":
            sizes[name] = sizes.get(name, 0) + int(head[1])
    return sizes


def measure_once(exe: Path, prefix: Prefix, work: Path, where: bool) -> dict:
    record = work / f"{prefix.path.name}-browser.txt"
    script = work / f"{prefix.path.name}-browser.sh"
    script.write_text(f"#!/bin/sh\necho \"$(date +%s.%N) $1\" >> '{record}'\n")
    script.chmod(0o755)
    env = dict(prefix.env, TOLVANE_WEBVIEW_BROWSER=winpath(script))
    with open(os.devnull, "wb") as null:
        launched = time.time()
        proc = subprocess.Popen(["wine", str(exe)], env=env, stdin=subprocess.DEVNULL,
                                stdout=null, stderr=null, start_new_session=True)
    try:
        while not record.exists() or not record.read_text().strip():
            if time.time() - launched > STARTED_WITHIN_S or proc.poll() is not None:
                raise SystemExit(f"{exe.name} started no browser within {STARTED_WITHIN_S} s")
            time.sleep(0.01)
        started = float(record.read_text().split()[0]) - launched
        pid = program_pid(proc.pid, exe.name)
        time.sleep(max(0.0, launched + REST_S - time.time()))
        resident = status_field(Path(f"/proc/{pid}/status"), "VmRSS") / 1024
        threads = len(list(Path(f"/proc/{pid}/task").iterdir()))
        mappings = resident_by_mapping(pid) if where else {}
        first, first_at = switches(pid), time.time()
        time.sleep(COUNT_S)
        rate = (switches(pid) - first) / (time.time() - first_at)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return {"start": started, "resident": resident, "threads": threads, "switches": rate,
            "mappings": mappings}


def print_where(floor: dict, tolvane: dict):
    names = sorted(set(floor) | set(tolvane), key=lambda n: tolvane.get(n, 0) - floor.get(n, 0),
                   reverse=True)
    print("\n  resident memory by mapping at rest, KiB (largest differences first)")
    print(f"  {'mapping':40s} {'floor':>8s} {'tolvane':>8s} {'over':>8s}")
    for name in names:
        a, b = floor.get(name, 0), tolvane.get(name, 0)
        if abs(b - a) >= 64:
            print(f"  {name[:40]:40s} {a:8d} {b:8d} {b - a:+8d}")
    print(f"  {'all':40s} {sum(floor.values()):8d} {sum(tolvane.values()):8d} "
          f"{sum(tolvane.values()) - sum(floor.values()):+8d}")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    where = "--where" in sys.argv[1:]
    tolvane = Path(args[0]).resolve()
    rounds = int(args[1]) if len(args) > 1 else 3
    work = Path(tempfile.mkdtemp(prefix="tolvane-rest-"))
    prefixes = []
    try:
        floor = build_floor(work)
        programs = {"floor": floor, "tolvane.exe": tolvane}
        results = {name: [] for name in programs}
        for round_ in range(rounds):
            for name, exe in programs.items():
                prefix = Prefix(work, f"prefix-{round_}-{name}")
                prefixes.append(prefix)
                prefix.boot()
                results[name].append(measure_once(exe, prefix, work,
                                                  where and round_ == rounds - 1))
                prefix.end()

        def med(name, key):
            return statistics.median(r[key] for r in results[name])

        print(f"the tray run at rest beside the floor under Wine: {rounds} rounds in turns, "
              f"each start in a fresh warmed prefix; medians (fastest start beside)")
        print(f"  {'':36s} {'floor':>14s} {'tolvane.exe':>14s}")
        starts = {n: f"{med(n, 'start'):.2f} s ({min(r['start'] for r in results[n]):.2f})"
                  for n in programs}
        print(f"  {'start -> page window':36s} {starts['floor']:>14s} {starts['tolvane.exe']:>14s}"
              f"   {med('tolvane.exe', 'start') / med('floor', 'start'):.2f}x the floor "
              "(goal: at most 1.5x)")
        print(f"  {'resident memory at ' + str(int(REST_S)) + ' s':36s} "
              f"{med('floor', 'resident'):11.1f} MB {med('tolvane.exe', 'resident'):11.1f} MB"
              "   (goal: at most 25 MB)")
        print(f"  {'threads at ' + str(int(REST_S)) + ' s':36s} {med('floor', 'threads'):14.0f} "
              f"{med('tolvane.exe', 'threads'):14.0f}")
        print(f"  {'context switches per second, ' + str(int(COUNT_S)) + ' s':36s} "
              f"{med('floor', 'switches'):14.1f} {med('tolvane.exe', 'switches'):14.1f}"
              "   (goal: at most 1)")
        if where:
            print_where(results["floor"][-1]["mappings"], results["tolvane.exe"][-1]["mappings"])
    finally:
        for prefix in prefixes:
            if prefix.path.exists():
                prefix.end()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
