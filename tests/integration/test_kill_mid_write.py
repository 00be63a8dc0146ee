"""The program killed while it replaces its files. Tray runs that rewrite
config.json, device.bin and upload-state.json over and over, and headless runs
that link anew and upload, each with contents that change every time, are
killed (SIGKILL of the Wine process of tolvane.exe) at seeded random moments,
half of them the moment a temporary file of a chosen file shows. After each
kill every file is absent (only when it was before), or whole and readable as
one of the versions written; the token in device.bin still authenticates; and
the next start removes the dead writer's temporary files. The kills go on,
aimed at the files no kill has yet landed inside the write of, until each
file has had one."""
import http.client
import json
import os
import random
import re
import signal
import threading
import time
from pathlib import Path

import pytest

from fake_service_fixture import REDEEM_PATH, UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401,E501
from folder_watch import FolderWatch
from harness import TOLVANE_EXE, Tolvane, XServer, end_prefix, log_messages, make_prefix, wait_for, winpath
from page_fixture import ALL_DRIVES_BUT_D
from sync_fixtures import Game, export_hashes, lua_file
from tray_bridge import start_tray_with_bridge

# Every third kill is of a tray run: each start after a tray run killed with
# its icon shown is slower under Wine, and after some twenty of them about
# 10 s slower. A kill lands inside a file's write when it leaves that file's
# temporary file behind (made, not yet moved over the file): after the first
# KILLS_AT_LEAST, every kill waits for a write of a file that no kill has
# landed inside yet, and the test fails only when KILLS_AT_MOST did not do.
# Only tray runs write config.json, and tray starts get slower with every
# killed one (120 kills, 92 of them of tray runs, took 13 minutes here): the
# aiming also stops AIMING_SECONDS after it began, so that a test that cannot
# hit config.json fails naming it and the seed, not by its time limit. The
# first KILLS_AT_LEAST take under a minute alone, but over 200 s beside the
# rest of the parallel run, so the limit is the aiming's and theirs together.
KILLS_AT_LEAST = 42
KILLS_AT_MOST = 120
AIMING_SECONDS = 230
TEST_SECONDS = 600
TRAY_EVERY = 3
TEMP_FILE_WAIT = 10
OWN_FILES = ("config.json", "device.bin", "upload-state.json")
TEMP_NAME = re.compile(r"^(config\.json|device\.bin|upload-state\.json)\.\d+-\d+\.tmp$")


def write_replacing(path: Path, text: str):
    """Writes a game file whole: the program never reads half an export."""
    path.parent.mkdir(parents=True, exist_ok=True)
    part = path.with_name(path.name + ".part")
    part.write_text(text, encoding="utf-8")
    os.replace(part, path)


def unix_pid_of_program(running, missing_ok=False):
    """The Unix process of tolvane.exe itself: Wine starts it in the process group
    of the launcher that this test started, with its Windows path as argv[0].
    With missing_ok, None when it does not come, instead of failing."""
    argv0 = winpath(TOLVANE_EXE).encode()

    def find():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = Path(f"/proc/{entry}/stat").read_text()
                group = int(stat[stat.rindex(")") + 2:].split()[2])
                if group != running.popen.pid:
                    continue  # read no more of the others: this runs every few ms
                cmdline = Path(f"/proc/{entry}/cmdline").read_bytes()
            except OSError:
                continue
            if cmdline.split(b"\0")[0].strip() == argv0:
                return int(entry)
        return None

    try:
        return wait_for(find, timeout=30, interval=0.005, what="the Unix process of tolvane.exe")
    except AssertionError:
        if missing_ok:
            return None
        raise


def temp_files(folder: Path) -> list:
    try:
        return sorted(name for name in os.listdir(folder) if TEMP_NAME.match(name))
    except FileNotFoundError:
        return []


class Drivers:
    """Threads that make the tray run replace its files, each as fast as it
    answers, until it is gone: a new game folder (config.json), a new link
    with a new token (device.bin), a new export uploaded (upload-state.json)."""

    def __init__(self, app, service, roots, round_no, tokens, exports):
        self.app = app
        self.service = service
        self.roots = roots
        self.round_no = round_no
        self.tokens = tokens
        self.exports = exports
        self.lock = threading.Lock()
        self.failures = []
        self.threads = [threading.Thread(target=self._loop, args=(step,), daemon=True)
                        for step in (self._override, self._pair, self._upload)]
        for thread in self.threads:
            thread.start()

    def _loop(self, step):
        n = 0
        try:
            while True:
                step(n)
                n += 1
        except (OSError, http.client.HTTPException):
            pass  # the program was killed
        except AssertionError as failure:
            with self.lock:
                self.failures.append(failure)

    def _invoke(self, command, args=None):
        answer = self.app.host.invoke(command, args)
        assert answer["ok"], (command, answer)

    def _override(self, n):
        self._invoke("set_override_path", {"path": self.roots[n % 2].root_arg})

    def _pair(self, n):
        token = f"tvd1_kill-{self.round_no}-{n}"
        with self.lock:
            self.tokens.add(token)
        self.service.answer(REDEEM_PATH, body={"token": token})
        self._invoke("pair_device", {"code": "ABCD-EFGH"})

    def _upload(self, n):
        export = f"round {self.round_no} export {n}"
        with self.lock:
            self.exports.add(export)
        for game in self.roots:
            write_replacing(game.account_file(), lua_file(export))
        self._invoke("sync_now")

    def join(self):
        for thread in self.threads:
            thread.join(timeout=60)
            assert not thread.is_alive(), "a driver still runs after the kill"
        assert not self.failures, self.failures


def kill_at_a_random_moment(rng, watch, pid, target=None, longest=1.5) -> str:
    """Kills the program after a random time or, given a target file, when a
    temporary file of it shows in the watched data folder, after a random lag
    of up to two milliseconds. The caller arms the watch before the writes
    aimed at, and closes it only after the kill: closing an inotify
    descriptor can take milliseconds, longer than a write."""
    if target is None:
        time.sleep(rng.uniform(0.02, longest))
        os.kill(pid, signal.SIGKILL)
        return "at a random moment"
    lag = rng.uniform(0.0, 0.002)
    shown = watch.wait_for(
        lambda name: TEMP_NAME.match(name) is not None and name.startswith(target + "."),
        TEMP_FILE_WAIT)
    if shown is not None:
        # Too short to sleep for with any precision.
        until = time.monotonic() + lag
        while time.monotonic() < until:
            pass
    os.kill(pid, signal.SIGKILL)
    if shown is None:
        return f"after {TEMP_FILE_WAIT} s without a temporary file of {target}"
    return f"{lag * 1000:.2f} ms after a temporary file of {target} showed"


@pytest.fixture
def own_prefix():
    """A prefix and a display of this test's own: the icons of the killed tray
    runs stay in the prefix's tray, and a tray program killed on a display
    slows the next tray start there, so both would slow the tests after it."""
    display = XServer()
    prefix = make_prefix(display.name)
    yield prefix
    end_prefix(prefix)
    display.stop()


class KillRun:
    """The program's files, what each may hold after a kill, and the runs."""

    def __init__(self, tolvane, prefix, folder, service, rng):
        self.tolvane = tolvane
        self.prefix = prefix
        self.folder = folder
        self.service = service
        self.rng = rng
        self.data = tolvane.data_dir
        self.roots = [Game(folder / "games" / name) for name in ("First", "Second")]
        self.exports = set()
        self.tokens = set()  # those of this round, and the one device.bin held before it
        self.present = {name: False for name in OWN_FILES}
        self.left_behind = {name: 0 for name in OWN_FILES}
        self.put_export("before any kill")

    def put_export(self, export):
        self.exports.add(export)
        for game in self.roots:
            write_replacing(game.account_file(), lua_file(export))

    def kill_tray_run(self, round_no, target):
        run_folder = self.folder / f"round-{round_no}"  # for its page address record
        run_folder.mkdir()
        config = {"overridePath": self.roots[0].root_arg, "skipDrives": ALL_DRIVES_BUT_D + ["D"]}
        app = start_tray_with_bridge(self.tolvane, self.prefix, run_folder,
                                     config=None if self.present["config.json"] else config,
                                     api_base=self.service.url)
        self.present["config.json"] = True
        pid = unix_pid_of_program(app.running)
        # The folder watch is armed before the drivers start, whose writes are aimed at.
        with FolderWatch(self.data) as watch:
            drivers = Drivers(app, self.service, self.roots, round_no, self.tokens, self.exports)
            how = kill_at_a_random_moment(self.rng, watch, pid, target)
        app.running.wait(timeout=30)
        drivers.join()
        app.close()
        return "tray run killed " + how

    def kill_headless_run(self, round_no, target):
        token = f"tvd1_kill-{round_no}"
        self.tokens.add(token)
        self.service.answer(REDEEM_PATH, body={"token": token})
        self.put_export(f"round {round_no} export")
        # --watch-seconds only keeps the run alive for a kill after its writes.
        # The folder watch is armed before the start: the run writes soon after it.
        for last_try in (False, True):
            with FolderWatch(self.data) as watch:
                running = self.tolvane.start("--root", self.roots[0].root_arg, "--pair",
                                             "ABCD-EFGH", "--sync-once", "--watch-seconds", "60",
                                             env={"TOLVANE_API_BASE": self.service.url})
                pid = unix_pid_of_program(running, missing_ok=not last_try)
                if pid is not None:
                    how = kill_at_a_random_moment(self.rng, watch, pid, target, longest=0.5)
                    break
            # Now and then Wine's start never reaches the program (the check
            # runs below have seen it too): that start is ended and made again,
            # with a watch of its own.
            print(f"round {round_no}: the headless run's start never reached tolvane.exe; "
                  f"started again")
            running.kill()
            running.wait(timeout=30)
        running.wait(timeout=30)
        return "headless run killed " + how

    def check_what_the_kill_left(self, round_no, how):
        """Each file absent (only if it was before) or whole; then the next start
        removes the temporary files and uploads with the token it finds."""
        leftovers = temp_files(self.data)
        where = f"round {round_no}, {how}, leaving {leftovers}"
        print(where)
        for name in leftovers:
            self.left_behind[TEMP_NAME.match(name).group(1)] += 1
        for name in OWN_FILES:
            exists = (self.data / name).exists()
            assert exists or not self.present[name], f"{name} vanished ({where})"
            self.present[name] = exists
        if self.present["config.json"]:
            stored = json.loads((self.data / "config.json").read_text(encoding="utf-8"))
            assert stored["overridePath"] in {game.root_arg for game in self.roots}, where
        if self.present["upload-state.json"]:
            state = json.loads((self.data / "upload-state.json").read_text(encoding="utf-8"))
            known = export_hashes(self.exports)
            assert all(h in known for h in state["sent"].values()), (where, state)

        check = f"round {round_no} check"
        self.put_export(check)
        self.service.clear()
        run, messages = self.check_run()
        if not messages:
            # That start never reached the program's own code, which logs its
            # first line before it opens a file (seen once here, after a kill
            # early in a run): it is tried again, and a program that cannot
            # start on these files fails the second time as well.
            print(f"round {round_no}: the check run ended with {run.returncode} before its "
                  f"first log line; run again")
            run, messages = self.check_run()
        ran = (where, f"the check run ended with {run.returncode}", messages, run.stderr[-2000:])
        assert temp_files(self.data) == [], where
        for name in leftovers:
            assert any(m.endswith("removed a leftover temporary file " + name)
                       for m in messages), ran
        uploads = [r for r in self.service.requests_to(UPLOAD_PATH) if r.text == check]
        if self.present["device.bin"]:
            assert len(uploads) == 1, ran
            sent = uploads[0].header("Authorization")
            assert sent in {"Bearer " + t for t in self.tokens}, where
            self.tokens = {sent[len("Bearer "):]}
        else:
            assert uploads == [], where
        self.present["upload-state.json"] = (self.data / "upload-state.json").exists()

    def check_run(self):
        """A headless run over the files the kill left; its log messages."""
        lines_before = len(self.tolvane.log_lines())
        run = self.tolvane.run("--root", self.roots[0].root_arg, "--sync-once",
                               env={"TOLVANE_API_BASE": self.service.url})
        return run, log_messages(run.log_lines[lines_before:])


def aim(round_no, not_hit):
    """Whether the kill is of a tray run, and the file whose write it waits
    for (None: a random moment). Only tray runs write config.json."""
    if round_no < KILLS_AT_LEAST:
        # Every other kill waits for a write: config.json in the tray runs,
        # device.bin and upload-state.json in turn in the others.
        waits = round_no % 2 == 1
        if round_no % TRAY_EVERY == 0:
            return True, "config.json" if waits else None
        return False, ("device.bin", "upload-state.json")[round_no // 2 % 2] if waits else None
    target = not_hit[round_no % len(not_hit)]
    return target == "config.json", target


@pytest.mark.long
@pytest.mark.timeout(TEST_SECONDS)
def test_files_survive_kills_mid_write(own_prefix, tmp_path, fake_service):
    seed = int(os.environ.get("TOLVANE_KILL_SEED") or random.SystemRandom().randrange(2**32))
    print(f"kill test seed: {seed} (TOLVANE_KILL_SEED={seed} repeats the moments)")
    tolvane = Tolvane(own_prefix, tmp_path)
    kills = KillRun(tolvane, own_prefix, tmp_path, fake_service, random.Random(seed))
    round_no = 0
    aiming_since = None
    try:
        while True:
            not_hit = [name for name in OWN_FILES if kills.left_behind[name] == 0]
            if round_no >= KILLS_AT_LEAST and not not_hit:
                break
            if round_no == KILLS_AT_LEAST:
                aiming_since = time.monotonic()
            seconds = time.monotonic() - aiming_since if aiming_since else 0.0
            may_aim = round_no < KILLS_AT_MOST and seconds < AIMING_SECONDS
            assert round_no < KILLS_AT_LEAST or may_aim, (
                f"{round_no} kills, the last {seconds:.0f} s of them aimed, and none landed "
                f"inside a write of {', '.join(not_hit)} "
                f"(left no temporary file of it behind); TOLVANE_KILL_SEED={seed} "
                f"repeats the moments")
            tray, target = aim(round_no, not_hit)
            if tray:
                how = kills.kill_tray_run(round_no, target)
            else:
                how = kills.kill_headless_run(round_no, target)
            kills.check_what_the_kill_left(round_no, how)
            round_no += 1
    finally:
        tolvane.end_all()
    print(f"{round_no} kills; temporary files left behind: {kills.left_behind}")
