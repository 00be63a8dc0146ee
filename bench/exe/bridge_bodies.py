"""What large bridge calls cost the tray run, measured on the built program under
Wine: the resident memory of the Linux process that runs tolvane.exe (VmRSS,
and its peak VmHWM, from /proc/PID/status), at rest and after each load. Each
load gets a tray run of its own, in one warm prefix on a virtual display; the
page's address (its key in the fragment) is taken from a stand-in browser.

  A  40 senders, each making 10 bridge calls whose body is one 1 MB string
     ending in an escape; every other call is dropped before its answer
  B  the loop thread kept busy (a game folder of 3,000 accounts as the
     override, two clients calling detect_installs in a loop): twenty rounds
     of 40 such calls, each dropped right after sending
  A' A with 100-byte strings, and C  B with 100-byte strings, for comparison

Growth is the peak (VmHWM) over the resident memory at rest, just before the
load. The page host's body budget is 32 MiB; the goal is at most 64 MB. The
most threads the process had during the load are sampled beside it: under
Wine each thread keeps about 1 MB resident (smaps), and the page host serves
each connection on a thread of its own.

Usage: bridge_bodies.py TOLVANE_EXE   (BODIES_ONLY="A B" runs only those)"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "integration"))
from harness import wait_for, winpath  # noqa: E402  (the test bed's own)
from wine_process import program_pid, status_field  # noqa: E402

MB = 1000 * 1000
SENDERS = 40
CALLS_EACH = 10
ROUNDS = 20
ACCOUNTS = 3000


class Bridge:
    def __init__(self, port, key):
        self.port = port
        self.key = key

    def request(self, what, body: bytes) -> bytes:
        origin = f"http://127.0.0.1:{self.port}"
        return (f"POST /__bridge/{what} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                f"Origin: {origin}\r\nX-Bridge-Key: {self.key}\r\n"
                f"X-Bridge-Page: bench-page-0001\r\nContent-Type: application/json\r\n"
                f"Content-Length: {len(body)}\r\n\r\n").encode() + body

    def send(self, what, body: bytes, answer=True):
        """The answer's status and body; (None, b"") for a call dropped after
        sending, (0, b"") when the host closed without an answer."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=600) as s:
            try:
                s.sendall(self.request(what, body))
                if not answer:
                    return None, b""
                data = b""
                while chunk := s.recv(65536):
                    data += chunk
            except OSError:
                return 0, b""
        if not data.startswith(b"HTTP/1.1 "):
            return 0, b""
        return int(data.split()[1]), data.split(b"\r\n\r\n", 1)[-1]

    def invoke(self, command, args=None):
        status, data = self.send("invoke", json.dumps({"cmd": command,
                                                       "args": args or {}}).encode())
        if status != 200:
            raise SystemExit(f"{command} answered {status}")
        return json.loads(data)


def large_call(text_bytes: int) -> bytes:
    # The escape at the end is what used to make the reader hold the text four times.
    return json.dumps({"cmd": "log_path", "args": {"text": "a" * (text_bytes - 1) + "\n"}}).encode()


class TrayRun:
    def __init__(self, exe, env, work: Path):
        record = work / "addresses.txt"
        record.unlink(missing_ok=True)
        browser = work / "record-address.sh"
        browser.write_text(f"#!/bin/sh\necho \"$1\" >> '{record}'\n")
        browser.chmod(0o755)
        self.popen = subprocess.Popen(
            ["wine", str(exe)], env={**env, "TOLVANE_WEBVIEW_BROWSER": winpath(browser)},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        address = wait_for(lambda: record.exists() and record.read_text().strip(), 120,
                           "the page address")
        host, key = address.splitlines()[0].split("#")
        self.bridge = Bridge(int(host.split(":")[2].split("/")[0]), key)
        self.pid = program_pid(self.popen.pid, Path(exe).name)

    def kb(self, field):
        return status_field(Path(f"/proc/{self.pid}/status"), field)

    def end(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        self.popen.wait(timeout=60)


class ThreadCount:
    """The most threads the process has had since it was made, sampled."""

    def __init__(self, pid):
        self.pid = pid
        self.most = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._sample)
        self.thread.start()

    def _sample(self):
        while not self.done.wait(0.02):
            try:
                self.most = max(self.most, len(os.listdir(f"/proc/{self.pid}/task")))
            except OSError:
                return

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.most


def rest(run: TrayRun):
    """Answered once everything asked before has run; then a little rest."""
    run.bridge.invoke("log_path")
    time.sleep(3)
    return run.kb("VmRSS")


def load_a(run: TrayRun, text_bytes: int):
    body = large_call(text_bytes)
    statuses = {}
    lock = threading.Lock()

    def sender():
        for n in range(CALLS_EACH):
            status, _ = run.bridge.send("invoke", body, answer=n % 2 == 1)
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
    threads = [threading.Thread(target=sender) for _ in range(SENDERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return ", ".join(f"{'dropped' if k is None else k}: {v}" for k, v in sorted(
        statuses.items(), key=lambda kv: (kv[0] is None, kv[0] or 0)))


def load_b(run: TrayRun, game: Path, text_bytes: int):
    override = run.bridge.invoke("set_override_path", {"path": winpath(game)})
    if not override.get("ok"):
        raise SystemExit(f"set_override_path: {override}")
    stop = threading.Event()
    detections = [0]

    def detector():
        while not stop.is_set():
            run.bridge.invoke("detect_installs")
            detections[0] += 1
    busy = [threading.Thread(target=detector) for _ in range(2)]
    for t in busy:
        t.start()
    body = large_call(text_bytes)
    rss_after_rounds = []
    for _ in range(ROUNDS):
        threads = [threading.Thread(target=run.bridge.send, args=("invoke", body, False))
                   for _ in range(SENDERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        rss_after_rounds.append(run.kb("VmRSS"))
    stop.set()
    for t in busy:
        t.join()
    run.bridge.invoke("set_override_path", {"path": None})
    return (f"{detections[0]} detections; resident after each round "
            f"{min(rss_after_rounds) / 1024:.0f}-{max(rss_after_rounds) / 1024:.0f} MiB")


def main():
    exe = Path(sys.argv[1]).resolve()
    work = Path(tempfile.mkdtemp(prefix="tolvane-bodies-"))
    prefix = work / "prefix"
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        display = pipe.readline().strip()
    if not display:
        raise SystemExit("Xvfb did not start")
    env = {k: v for k, v in os.environ.items()}
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", LC_ALL="C.UTF-8",
               DISPLAY=f":{display}")
    try:
        subprocess.Popen(["wineserver", "-p"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True).wait()
        subprocess.run(["wineboot", "-i"], env=env, check=True, capture_output=True)
        users = [p for p in (prefix / "drive_c" / "users").iterdir() if p.name != "Public"]
        data = users[0] / "AppData" / "Local" / "Tolvane"
        data.mkdir(parents=True, exist_ok=True)
        # No drive is scanned: at rest the run finds no installation.
        skip = [chr(c) for c in range(ord("C"), ord("Z") + 1)]
        (data / "config.json").write_text(json.dumps({"skipDrives": skip}))
        game = work / "G"
        for n in range(ACCOUNTS):
            saved = game / "_retail_" / "WTF" / "Account" / f"ACCOUNT{n:04d}" / "SavedVariables"
            saved.mkdir(parents=True)
            (saved / "Tolvane.lua").write_bytes(b"x = 1\n")

        print("tolvane.exe tray run under Wine, resident memory of its process "
              "(/proc/PID/status); budget 32 MiB, goal: peak at most 64 MB over rest")
        loads = [
            ("A", "40 senders x 10 calls of a 1 MB string ending in an escape, "
                  "every other one dropped before its answer", lambda r: load_a(r, MB)),
            ("A'", "A with 100-byte strings", lambda r: load_a(r, 100)),
            ("B", f"busy loop ({ACCOUNTS} accounts, 2 clients detecting), {ROUNDS} rounds "
                  f"of 40 such calls, each dropped after sending",
             lambda r: load_b(r, game, MB)),
            ("C", "B with 100-byte strings", lambda r: load_b(r, game, 100)),
        ]
        only = os.environ.get("BODIES_ONLY", "").split()
        for name, label, load in loads:
            if only and name not in only:
                continue
            run = TrayRun(exe, env, work)
            try:
                at_rest = rest(run)
                hwm_before = run.kb("VmHWM")
                start = time.monotonic()
                threads = ThreadCount(run.pid)
                detail = load(run)
                most_threads = threads.stop()
                seconds = time.monotonic() - start
                peak = run.kb("VmHWM")
                after = run.kb("VmRSS")
                drained = rest(run)
                print(f"  {name} {label}")
                print(f"      rest {at_rest / 1024:.1f} MiB (peak so far {hwm_before / 1024:.1f}), "
                      f"peak {peak / 1024:.1f} MiB: +{(peak - at_rest) * 1024 / MB:.1f} MB "
                      f"over rest; {after / 1024:.1f} MiB at the end of the load, "
                      f"{drained / 1024:.1f} MiB once the loop drained; {seconds:.1f} s")
                print(f"      {detail}; at most {most_threads} threads")
            finally:
                run.end()
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
