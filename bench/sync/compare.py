"""Side-by-side figures that need other programs: CPython's own hash() of bytes
(SipHash-1-3 with a zero key under PYTHONHASHSEED=0) and Debian's lua5.1 loading
the same file. Usage: compare.py SYNC_BENCH FILE_10MB"""

import os
import subprocess
import sys
import time

bench, lua_file = sys.argv[1], sys.argv[2]


def best_run(cmd, rounds=7, **kw):
    best = None
    for _ in range(rounds):
        t0 = time.perf_counter()
        out = subprocess.run(cmd, check=True, capture_output=True, **kw).stdout
        t = time.perf_counter() - t0
        best = t if best is None or t < best else best
    return best, out


# The export as Lua itself reads it, and CPython's hash of it plus 0xFF: the same
# value our extraction and hash must give.
reader = "dofile(arg[1]); io.write(TolvaneDB.lastExport)"
lua_export = subprocess.run(["lua5.1", "-e", reader.replace("arg[1]", repr(lua_file))],
                            check=True, capture_output=True).stdout
expected = subprocess.run(
    [sys.executable, "-c", "import sys; print(hash(sys.stdin.buffer.read()) % 2**64)"],
    input=lua_export + b"\xff", check=True, capture_output=True,
    env={**os.environ, "PYTHONHASHSEED": "0"}).stdout.decode().strip()
# Turns taken in alternation, best of each, so that load from elsewhere on the
# machine weighs on both sides alike.
ours = lua = None
for _ in range(5):
    t, ours_out = best_run([bench, "once", lua_file], rounds=5)
    assert ours_out.decode().strip() == expected, (ours_out, expected)
    ours = t if ours is None else min(ours, t)
    t, _ = best_run(["lua5.1", lua_file], rounds=1)
    lua = t if lua is None else min(lua, t)
print(f"{lua_file}: export {len(lua_export) / 1e6:.2f} MB, hash {expected} "
      "(the same from Lua's own reading and CPython's hash)")
print(f"  whole command (start, map, extract, hash):  {ours * 1e3:7.2f} ms")
print(f"  lua5.1 loading the same file:               {lua * 1e3:7.2f} ms"
      f"  -> ours is {lua / ours:.0f}x faster")

# SipHash-1-3 alone, side by side. CPython caches a bytes object's hash, so
# every round hashes fresh objects.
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
print(f"SipHash-1-3 of 4 MiB: ours {ours_hash:.2f} GB/s, CPython hash() {cpython:.2f} GB/s")
