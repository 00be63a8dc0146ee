"""Runs tests/shell_fixture.exe (a program built on the desktop shell alone)
under Wine on a virtual X display, and talks to its page host."""
import http.client
import json
import re
import socket
import subprocess
import threading
from pathlib import Path

import pytest

from harness import BUILD, require_file, wait_for, winpath

FIXTURE_EXE = BUILD / "tests" / "shell_fixture.exe"
PAGE_DIR = Path(__file__).resolve().parents[1] / "shell_fixtures" / "page"


class Display:
    """The session's virtual display, on which the prefix's desktop runs."""

    def __init__(self, prefix):
        self.name = prefix.display

    def __str__(self):
        return self.name


@pytest.fixture
def display(wine_prefix):
    """The display for the fixture program; a missing program fails the test."""
    require_file(FIXTURE_EXE, "build the shell_fixture target (scripts/build)")
    return Display(wine_prefix)


class Fixture:
    """One running shell_fixture.exe; its stderr lines are collected as they come."""

    def __init__(self, prefix, display, workdir: Path, env=None):
        self.record = workdir / "addresses.txt"
        extra = {
            "DISPLAY": display.name,
            "SHELL_FIXTURE_BROWSER": winpath(FIXTURE_EXE),
            "SHELL_FIXTURE_RECORD": winpath(self.record),
        }
        extra.update(env or {})
        self.process = subprocess.Popen(["wine", str(FIXTURE_EXE)], env=prefix.env(extra),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self._lock:
                self.lines.append(line.rstrip("\r\n"))

    def wait_for_line(self, pattern, timeout=20.0):
        regex = re.compile(pattern)

        def match():
            # Looked at before the lines: once the program has ended and every
            # line is in, none can come.
            ended = self.process.poll() is not None and not self._reader.is_alive()
            with self._lock:
                found = next(filter(None, map(regex.search, self.lines)), None)
            if found is None and ended:
                raise AssertionError(f"no line matching {pattern!r}; got {self.lines}")
            return found

        return wait_for(match, timeout, interval=0.05,
                        what=lambda: f"a line matching {pattern!r} (got {self.lines})")

    def wait_for_recorded(self, count, timeout=20.0):
        """The addresses the window was started with, once there are count of them."""
        return wait_for(lambda: self.recorded() if len(self.recorded()) >= count else None,
                        timeout, what=lambda: f"start {count} of the window ({self.recorded()})")

    def address(self):
        match = self.wait_for_line(r"^address: (http://127\.0\.0\.1:(\d+)(/\S*)#([0-9a-f]{64}))$")
        return match.group(1), int(match.group(2)), match.group(4)

    def recorded(self):
        return self.record.read_text().split() if self.record.exists() else []

    def wait(self, timeout=30):
        code = self.process.wait(timeout=timeout)
        self._reader.join(timeout=5)
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)


class Host:
    """A client of the fixture's page host."""

    def __init__(self, port, key, page="testpage-0001"):
        self.port = port
        self.key = key
        self.page = page
        self.origin = f"http://127.0.0.1:{port}"

    def request(self, method, path, body=None, headers=None, timeout=15):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        conn.request(method, path, body=body, headers=headers or {})
        response = conn.getresponse()
        data = response.read()
        conn.close()
        return response, data

    def bridge_headers(self, extra=None):
        headers = {"X-Bridge-Key": self.key, "X-Bridge-Page": self.page,
                   "Content-Type": "application/json", "Origin": self.origin}
        headers.update(extra or {})
        return headers

    def raw_head(self, method, path, content_length=None):
        """A request head with the bridge's headers, as a client that writes
        its own bytes on a plain socket sends it."""
        lines = [f"{method} {path} HTTP/1.1", f"Host: 127.0.0.1:{self.port}"]
        lines += [f"{name}: {value}" for name, value in self.bridge_headers().items()]
        if content_length is not None:
            lines.append(f"Content-Length: {content_length}")
        return ("\r\n".join(lines) + "\r\n\r\n").encode()

    def post(self, what, body, headers=None):
        response, data = self.request("POST", f"/__bridge/{what}", json.dumps(body),
                                      self.bridge_headers(headers))
        assert response.status == 200, (response.status, data)
        return json.loads(data)

    def invoke(self, command, args=None):
        return self.post("invoke", {"cmd": command, "args": args or {}})

    def call(self, group, operation, args=None):
        return self.post("call", {"group": group, "operation": operation, "args": args or {}})

    def open_events(self):
        """The event stream as a raw socket reader (http.client would buffer it)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=15)
        conn.request("GET", "/__bridge/events", headers=self.bridge_headers())
        response = conn.getresponse()
        assert response.status == 200
        assert response.getheader("Content-Type") == "text/event-stream"
        return conn, response


def raw_connection(host, receive_buffer=None):
    """A plain socket connected to the host. A small receive buffer, set
    before the connection so that the window offered is small from the start,
    lets little of an answer in and makes the host's sends wait sooner."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.settimeout(10)
    s.connect(("127.0.0.1", host.port))
    return s


def open_raw_stream(host, page, receive_buffer=None):
    """An event stream of the page on a plain socket, which the test may leave
    unread."""
    s = raw_connection(host, receive_buffer)
    s.sendall(Host(host.port, host.key, page=page).raw_head("GET", "/__bridge/events"))
    return s


def hold_calls_without_bodies(host, count):
    """Calls whose bodies never come: each is served, and holds its
    connection, for the ten seconds the host gives a body. Their sockets, to
    be closed."""
    head = host.raw_head("POST", "/__bridge/invoke", content_length=100)
    calls = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", host.port), timeout=10)
        s.sendall(head)
        calls.append(s)
    return calls


def read_until_closed(s, timeout):
    """Everything the host sends until the connection ends, and whether it
    ended with a reset rather than a close; (None, False) when the host keeps
    the connection open past the timeout."""
    s.settimeout(timeout)
    received = b""
    try:
        while chunk := s.recv(65536):
            received += chunk
    except ConnectionResetError:
        return received, True
    except socket.timeout:
        return None, False
    return received, False


def read_to_end(s, timeout):
    """Everything the host sends until it closes, or None when it keeps the
    connection open past the timeout."""
    return read_until_closed(s, timeout)[0]
