"""The goals of the two hot paths, measured on the built program under Wine: each
run is a whole `wine tolvane.exe ...` process, in one warm prefix, the commands
taken in turns round after round, medians of each.

  A  --root G --detect-json r.json   G holds one 50 MB Tolvane.lua
  B  --root G --sync-once            not linked: reads, extracts, hashes it
  C  --detect-json r.json            32 MiB product.db in %ProgramData%\\Battle.net\\Agent
  D  --detect-json r.json            the same without product.db
  E  --root S --sync-once            S holds a Tolvane.lua of a few bytes: the
                                     upload pass without the big read (state
                                     file rewritten, log), for comparison

CPU is the user and system time of that process (wait4), which load from
elsewhere on the machine disturbs far less than the wall time.
Peak RSS is the peak resident set of the process that ran the program: the
wine process tree's ru_maxrss from wait4 (Wine's own loader and libraries
included; the wineserver and Wine's services run apart, warm, and are not in it).

Usage: measure.py TOLVANE_EXE [ROUNDS]"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def winpath(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


def run_measured(cmd, env):
    """Wall seconds, CPU seconds and peak RSS (MB) of one whole process."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{cmd} ended with {proc.returncode}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    exe = Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    work = Path(tempfile.mkdtemp(prefix="tolvane-goals-"))
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(WINEPREFIX=str(work / "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8")
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, capture_output=True)
        subprocess.Popen(["wineserver", "-p"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)

        game = work / "G"
        (game / "_retail_" / "Interface" / "AddOns" / "Tolvane").mkdir(parents=True)
        saved = game / "_retail_" / "WTF" / "Account" / "ACC1" / "SavedVariables"
        saved.mkdir(parents=True)
        subprocess.run(["lua5.1", str(ROOT / "bench" / "sync" / "make_saved_variables.lua"),
                        str(saved / "Tolvane.lua"), "50", "5", "2"], check=True)
        small = work / "S" / "_retail_" / "WTF" / "Account" / "ACC1" / "SavedVariables"
        small.mkdir(parents=True)
        (small / "Tolvane.lua").write_text('TolvaneDB = {\n\t["lastExport"] = "abc",\n}\n')
        agent = work / "prefix" / "drive_c" / "ProgramData" / "Battle.net" / "Agent"
        agent.mkdir(parents=True)
        product_db = agent / "product.db"
        put_aside = work / "product.db"
        subprocess.run([sys.executable, str(ROOT / "tools" / "make_product_db.py"),
                        str(put_aside)], check=True)

        report = winpath(work / "r.json")
        wine = ["wine", str(exe)]
        commands = {
            "A": ("--root G --detect-json (50 MB Tolvane.lua in G)",
                  wine + ["--root", winpath(game), "--detect-json", report], False),
            "B": ("--root G --sync-once (reads, extracts, hashes it)",
                  wine + ["--root", winpath(game), "--sync-once"], False),
            "C": ("--detect-json, 32 MiB product.db",
                  wine + ["--detect-json", report], True),
            "D": ("--detect-json, no product.db",
                  wine + ["--detect-json", report], False),
            "E": ("--root S --sync-once (Tolvane.lua of a few bytes)",
                  wine + ["--root", winpath(work / "S"), "--sync-once"], False),
        }
        times = {k: [] for k in commands}
        cpu = {k: [] for k in commands}
        peaks = {k: [] for k in commands}
        for round_ in range(rounds + 1):  # the first round warms the caches, uncounted
            for key, (_, cmd, with_db) in commands.items():
                if with_db:
                    put_aside.rename(product_db)
                try:
                    seconds, cpu_seconds, peak = run_measured(cmd, env)
                finally:
                    if with_db:
                        product_db.rename(put_aside)
                if round_ > 0:
                    times[key].append(seconds)
                    cpu[key].append(cpu_seconds)
                    peaks[key].append(peak)

        med_t = {k: statistics.median(v) * 1e3 for k, v in times.items()}
        med_rss = {k: statistics.median(v) for k, v in peaks.items()}
        med_cpu = {k: statistics.median(v) * 1e3 for k, v in cpu.items()}
        print(f"tolvane.exe under Wine, one warm prefix, the commands in turns, "
              f"medians of {rounds} rounds: wall time of the whole process; peak RSS of "
              "the wine process running it (wait4 ru_maxrss, Wine's own share included)")
        print(f"  {'':56s} {'median':>10s} {'fastest':>10s} {'CPU':>10s} {'peak RSS':>9s}")
        for key, (label, _, _) in commands.items():
            print(f"  {key} {label:54s} {med_t[key]:7.1f} ms {min(times[key]) * 1e3:7.1f} ms "
                  f"{med_cpu[key]:7.1f} ms {med_rss[key]:6.1f} MB")
        print(f"  sync-once vs detect-json of the same root:  {med_t['B'] / med_t['A']:.2f}x "
              f"the time (goal: at most 1.35x); CPU {med_cpu['B'] / med_cpu['A']:.2f}x")
        print(f"  detect-json with vs without product.db:     {med_t['C'] / med_t['D']:.2f}x "
              f"the time (goal: at most 1.25x); CPU {med_cpu['C'] / med_cpu['D']:.2f}x")
        print(f"  peak RSS of sync-once over detect-json:     {med_rss['B'] - med_rss['A']:+.1f} MB "
              "(goal: at most 15 MB)")
        print(f"  of which the 50 MB read, extraction, hash (B - E): {med_t['B'] - med_t['E']:+.1f} ms")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
