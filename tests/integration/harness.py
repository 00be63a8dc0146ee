"""Runs build/tolvane.exe under Wine for the integration tests.

One Wine prefix serves a whole test session (made with `wineboot -i`, kept warm
with `wineserver -p`, ended with `wineserver -k`). Each test gets its own data
folder: the launcher (tests/launcher) sets LOCALAPPDATA Windows-side, because
Wine sets that variable itself and ignores the Unix value.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from datetime import datetime
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TOLVANE_BUILD_DIR", ROOT / "build"))
TOLVANE_EXE = BUILD / "tolvane.exe"
LAUNCHER_EXE = BUILD / "tests" / "launcher.exe"

LOG_LINE = re.compile(
    r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{4}) \[(INFO|WARN)\] (.*)$")


@dataclass(frozen=True)
class LogEntry:
    time: str
    level: str
    message: str

    @property
    def timestamp(self) -> float:
        """The line's time as Unix seconds."""
        return datetime.strptime(self.time, "%Y-%m-%d %H:%M:%S.%f %z").timestamp()


def log_entries(lines) -> list:
    """The log lines that have the log's form, parsed; others are left out."""
    entries = []
    for line in lines:
        m = LOG_LINE.match(line)
        if m:
            entries.append(LogEntry(*m.groups()))
    return entries


def log_messages(lines, level=None) -> list:
    """The messages (without time and level) of the log lines, optionally of one level."""
    return [e.message for e in log_entries(lines) if level is None or e.level == level]


def log_time(lines, pattern) -> float:
    """The time (Unix seconds) of the first log line whose message matches."""
    regex = re.compile(pattern)
    for entry in log_entries(lines):
        if regex.search(entry.message):
            return entry.timestamp
    raise AssertionError(f"no log line matching {pattern!r}")


def winpath(unix_path) -> str:
    """The Windows form of a Unix path, through drive Z: (which Wine maps to /)."""
    return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")


class XServer:
    """A virtual X display (Xvfb) for the whole test session."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.number = int(number)
        self.name = f":{number}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class WinePrefix:
    def __init__(self, path: Path, display: str = None):
        self.path = path
        # The display the prefix's desktop process (explorer) runs on: a window
        # only appears when its program gets this same DISPLAY.
        self.display = display

    def env(self, extra=None) -> dict:
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": str(self.path),
            "WINEDEBUG": "-all",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        })
        # Every program of the prefix gets the prefix's display (or none): Wine's
        # desktop process ends when idle and is started again by the next program
        # with that program's DISPLAY, which all later windows then depend on.
        env.pop("WAYLAND_DISPLAY", None)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        for name in ("TOLVANE_API_BASE", "TOLVANE_WEBVIEW_BROWSER"):
            env.pop(name, None)
        if extra:
            for key, value in extra.items():
                if value is None:
                    env.pop(key, None)
                else:
                    env[key] = value
        return env

    def wine(self, *args, env=None, timeout=120, check=True):
        """Runs a Wine command to its end; returns (returncode, stdout, stderr)."""
        return run_to_files(["wine", *map(str, args)], self.env(env), timeout, check)

    @property
    def drive_c(self) -> Path:
        return self.path / "drive_c"

    # Registry fixtures --------------------------------------------------
    def reg_add(self, key, name=None, type="REG_SZ", data=None):
        args = ["reg", "add", key, "/f"]
        if name is not None:
            args += ["/v", name, "/t", type]
            if data is not None:
                args += ["/d", data]
        self.wine(*args)

    def reg_delete(self, key):
        self.wine("reg", "delete", key, "/f", check=False)

    def reg_import(self, text: str):
        """Imports a .reg file's text ("Windows Registry Editor Version 5.00" added)."""
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False,
                                         encoding="utf-16") as f:
            f.write("\ufeffWindows Registry Editor Version 5.00\r\n\r\n" +
                    text.replace("\r\n", "\n").replace("\n", "\r\n"))
            name = f.name
        try:
            self.wine("regedit", "/S", winpath(name))
        finally:
            os.unlink(name)

    # Drives ---------------------------------------------------------------
    def map_drive(self, letter: str, unix_path):
        link = self.path / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(Path(unix_path).resolve())

    def unmap_drive(self, letter: str):
        link = self.path / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink():
            link.unlink()


def run_to_files(cmd, env, timeout, check=False, cwd=None):
    """Runs a command with its output in files, never in pipes: Wine's helper
    processes (wineserver, services, explorer) inherit the output handles and
    outlive the command, so reading a pipe to its end would wait for them."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, start_new_session=True)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode("utf-8", "replace")
        stderr = err.read().decode("utf-8", "replace")
    if check and code != 0:
        raise AssertionError(f"{cmd[:3]} failed with {code}: {stderr}")
    return code, stdout, stderr


def make_prefix(display: str = None) -> WinePrefix:
    """A new prefix whose programs all run on the given display, or on none."""
    prefix = WinePrefix(Path(tempfile.mkdtemp(prefix="tolvane-wine-")), display)
    # One wineserver, made to stay, serves the prefix from its first program to
    # end_prefix: started after the boot instead, it would find the boot's own
    # server still there and leave, and a test's first program could then meet
    # that server as it shuts down. It returns once it is ready.
    run_to_files(["wineserver", "-p"], prefix.env(), 60, check=True)
    run_to_files(["wineboot", "-i"], prefix.env(), 300, check=True)
    return prefix


def end_prefix(prefix: WinePrefix):
    run_to_files(["wineserver", "-k"], prefix.env(), 60)
    shutil.rmtree(prefix.path, ignore_errors=True)


@dataclass
class RunResult:
    returncode: int
    stdout: str
    stderr: str
    data_dir: Path
    log_lines: list = field(default_factory=list)

    def messages(self, level=None):
        """The log messages (without time and level), optionally of one level."""
        return log_messages(self.log_lines, level)


class Running:
    """A started program: its Unix process is ours, and only ours is ended.
    Its output goes to files (see run_to_files for why not to pipes)."""

    def __init__(self, tolvane, popen, out, err):
        self.tolvane = tolvane
        self.popen = popen
        self.out = out
        self.err = err

    def stderr_so_far(self) -> str:
        return Path(self.err.name).read_bytes().decode("utf-8", "replace")

    def wait(self, timeout=60) -> RunResult:
        try:
            self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.popen.wait()
            raise AssertionError(f"tolvane.exe did not end within {timeout} s; "
                                 f"stderr: {self.stderr_so_far()}")
        out = Path(self.out.name).read_bytes()
        err = Path(self.err.name).read_bytes()
        return self.tolvane.result(self.popen.returncode, out, err)

    def kill(self):
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def running(self) -> bool:
        return self.popen.poll() is None


class Tolvane:
    """Starts tolvane.exe with a data folder of its own for one test."""

    def __init__(self, prefix: WinePrefix, workdir: Path):
        self.prefix = prefix
        self.workdir = workdir
        self.appdata = workdir / "appdata"
        self.appdata.mkdir(parents=True, exist_ok=True)
        self.data_dir = self.appdata / "Tolvane"
        self.started = []

    @property
    def log_path(self) -> Path:
        return self.data_dir / "logs" / "tolvane.log"

    def log_lines(self):
        try:
            return self.log_path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def result(self, code, out, err) -> RunResult:
        return RunResult(code, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                         self.data_dir, self.log_lines())

    def command(self, args, win_env=None):
        """The wine command line: the launcher with the Windows-side variables."""
        variables = {"LOCALAPPDATA": winpath(self.appdata)}
        variables.update(win_env or {})
        cmd = ["wine", str(LAUNCHER_EXE)]
        for name, value in variables.items():
            if value is None:
                cmd += ["--unset", name]
            else:
                cmd += ["--set", f"{name}={value}"]
        cmd += ["--", winpath(TOLVANE_EXE), *map(str, args)]
        return cmd

    def start(self, *args, win_env=None, env=None, cwd=None) -> Running:
        n = len(self.started)
        out = open(self.workdir / f"run{n}.stdout", "w+b")
        err = open(self.workdir / f"run{n}.stderr", "w+b")
        popen = subprocess.Popen(self.command(args, win_env), env=self.prefix.env(env),
                                 cwd=cwd or self.workdir, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=err, start_new_session=True)
        running = Running(self, popen, out, err)
        self.started.append(running)
        return running

    def run(self, *args, win_env=None, env=None, cwd=None, timeout=60) -> RunResult:
        return self.start(*args, win_env=win_env, env=env, cwd=cwd).wait(timeout)

    def end_all(self):
        for running in self.started:
            running.kill()
            running.out.close()
            running.err.close()

    def write_config(self, config: dict):
        """Writes the settings file config.json into the data folder."""
        self.data_dir.mkdir(parents=True, exist_ok=True)
        (self.data_dir / "config.json").write_text(json.dumps(config, indent=2),
                                                   encoding="utf-8")

    def read_config(self):
        """config.json as parsed JSON; None when there is none."""
        path = self.data_dir / "config.json"
        return json.loads(path.read_text(encoding="utf-8")) if path.exists() else None

    def messages(self, level=None):
        """The messages of the log so far (every run of this test), optionally of one level."""
        return log_messages(self.log_lines(), level)

    def wait_for_log(self, pattern, timeout=20.0):
        """Waits until a log message matches the regular expression; returns it."""
        regex = re.compile(pattern)
        return wait_for(lambda: next((m for m in self.messages() if regex.search(m)), None),
                        timeout, what=f"a log message matching {pattern!r}")


def wait_for(predicate, timeout=20.0, what="the condition", interval=0.1):
    """The predicate's first truthy value, tried every interval seconds. `what`
    names the awaited thing in the failure; it may be a function, called then,
    to say how things stand."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            break
        time.sleep(interval)
    raise AssertionError(f"{what() if callable(what) else what} did not come within {timeout} s")


def holds(predicate, seconds, what="the condition", interval=0.1):
    """Checks that the predicate stays true for the whole period: for what
    must not happen within a grace the program gives itself, where no answer
    of the program could say that the grace has passed."""
    deadline = time.monotonic() + seconds
    while True:
        assert predicate(), f"{what} stopped holding"
        if time.monotonic() >= deadline:
            return
        time.sleep(interval)


def require_file(path: Path, how: str):
    """Fails the test when a file it needs is missing, naming the file."""
    if not Path(path).exists():
        pytest.fail(f"{path} is missing: {how}", pytrace=False)


def require_program(name: str, how="scripts/setup installs it"):
    """Fails the test when a program it needs is not installed, naming it."""
    if shutil.which(name) is None:
        pytest.fail(f"the program {name} is missing: {how}", pytrace=False)
