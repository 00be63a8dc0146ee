"""Side-by-side figures that need other programs, each on the program's own
path (`sync_bench once`: read_file_export through the native stand-in of the
program's chunked read, then the hash printed): Debian's lua5.1 loading the
same file, and CPython's own hash() of bytes (SipHash-1-3 with a zero key under
PYTHONHASHSEED=0) beside ours. Usage: compare.py SYNC_BENCH FILE..."""

import os
import statistics
import subprocess
import sys
import time

bench, files = sys.argv[1], sys.argv[2:]
ROUNDS = 7


def run_seconds(cmd, **kw):
    t0 = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, **kw)
    return time.perf_counter() - t0, done


for lua_file in files:
    # The export as Lua itself reads it, and CPython's hash of it plus 0xFF: the
    # value our extraction and hash must give.
    reader = "dofile(arg[1]); io.write(TolvaneDB.lastExport)"
    lua_read = subprocess.run(["lua5.1", "-e", reader.replace("arg[1]", repr(lua_file))],
                              capture_output=True)
    ours_out = subprocess.run([bench, "once", lua_file], check=True,
                              capture_output=True).stdout.decode().strip()
    if lua_read.returncode == 0:
        expected = subprocess.run(
            [sys.executable, "-c", "import sys; print(hash(sys.stdin.buffer.read()) % 2**64)"],
            input=lua_read.stdout + b"\xff", check=True, capture_output=True,
            env={**os.environ, "PYTHONHASHSEED": "0"}).stdout.decode().strip()
        assert ours_out == expected, (ours_out, expected)
        print(f"{lua_file}: export {len(lua_read.stdout) / 1e6:.2f} MB, hash {expected} "
              "(the same from Lua's own reading and CPython's hash)")
    else:
        why = lua_read.stderr.decode(errors="replace").strip().splitlines()[-1:]
        print(f"{lua_file}: hash {ours_out}; lua5.1 cannot load this file: {' '.join(why)}")
    # The two commands in turns, medians of each, so that load from elsewhere on
    # the machine weighs on both alike.
    ours, lua, lua_ok = [], [], True
    for _ in range(ROUNDS):
        ours.append(run_seconds([bench, "once", lua_file])[0])
        if lua_ok:
            t, done = run_seconds(["lua5.1", lua_file])
            lua_ok = done.returncode == 0
            lua.append(t)
    ours_ms = statistics.median(ours) * 1e3
    print(f"  whole process: start, read + extract + hash, exit:  {ours_ms:8.2f} ms "
          f"(median of {ROUNDS})")
    if lua_ok:
        lua_ms = statistics.median(lua) * 1e3
        print(f"  lua5.1 loading the same file (whole process):      {lua_ms:8.2f} ms"
              f"  -> ours is {lua_ms / ours_ms:.0f}x faster (goal: at least 30x at 10 MB)")
    else:
        print("  lua5.1 loading the same file: fails (see above), no figure")

# SipHash-1-3 alone, side by side: ours is the export hash's own code. CPython
# caches a bytes object's hash, so every round hashes fresh objects.
size = 4 * 1024 * 1024
code = f"""
import time
objs = [bytes(bytearray({size})) for _ in range(40)]
best = min((lambda t0: (hash(o), time.perf_counter() - t0)[1])(time.perf_counter()) for o in objs)
print({size} / best / 1e9)
"""
hash_env = {**os.environ, "PYTHONHASHSEED": "0"}
cpython = ours_hash = 0.0
for _ in range(3):
    cpython = max(cpython, float(subprocess.run([sys.executable, "-c", code], check=True,
                                                capture_output=True, env=hash_env).stdout))
    ours_hash = max(ours_hash, float(subprocess.run([bench, "hash-only", str(size)], check=True,
                                                    capture_output=True).stdout))
print(f"SipHash-1-3 of 4 MiB in memory (best of rounds): ours {ours_hash:.2f} GB/s, "
      f"CPython hash() {cpython:.2f} GB/s")
