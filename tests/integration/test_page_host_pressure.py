"""The page host under pressure: other local processes that crowd its port, a
page that holds the key and sends too much (against the tray run, whose memory
is measured), a page whose event stream was cut while the host was full, and a
page reloaded while every connection of the host was being served (through the
shell fixture, tests/shell_fixtures).

All load goes to 127.0.0.1 only, bounded in count and time. The figures the
tests measure are printed (run pytest with -s to see them)."""
import http.client
import itertools
import json
import selectors
import socket
import re
import statistics
import subprocess
import threading
import time
from pathlib import Path

import pytest

from harness import holds, wait_for
from page_fixture import (ALL_DRIVES_BUT_D, HOSTILE_PRODUCT, hears,  # noqa: F401
                          hostile_fixture, leave_screenshot, page_driver, tray_page)
from shell_fixture_run import Host, hold_calls_without_bodies
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

# Their figures (times, memory) need the machine to themselves.
pytestmark = pytest.mark.quiet

MB = 1_000_000
# The page host serves at most this many connections at once, and event
# streams among them (written out, as the program's other shipped limits are
# in the tests).
HOST_CONNECTIONS = 64
HOST_STREAMS = 16
# Page ids of the stream holders, never the same twice in a run.
HOLDER_PAGES = itertools.count(1)


class Crowd:
    """What a hostile local process does without the key: it holds connections
    to the port open, idle ones that never send a byte and slow ones that send
    one byte of a request head every second, and opens again any that the host
    closes. It counts the connections it holds (connected and not yet closed),
    apart from those it is still trying, so a test can check that the load is
    really there."""

    SLOW_HEAD = b"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n" * 20

    def __init__(self, port, idle, slow, seconds=60.0):
        self.port = port
        self.kinds = ["idle"] * idle + ["slow"] * slow
        self.until = time.monotonic() + seconds  # never runs longer than this
        self._lock = threading.Lock()
        self._held = 0
        self._reopened = 0
        self._failed = 0
        self._rounds = 0  # seconds in which the slow ones each sent a byte
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(timeout=20)

    def held(self) -> int:
        with self._lock:
            return self._held

    def counts(self) -> str:
        with self._lock:
            return (f"{self._held} held, {self._reopened} re-opened, "
                    f"{self._failed} failed to connect, {self._rounds} rounds of slow bytes")

    def rounds(self) -> int:
        with self._lock:
            return self._rounds

    def _open(self, selector, kind):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", self.port))
        # Writable once the connect has ended, either way.
        selector.register(s, selectors.EVENT_WRITE, {"kind": kind, "sent": 0})

    def _connected(self, selector, key):
        error = key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
        if error:
            selector.unregister(key.fileobj)
            key.fileobj.close()
            with self._lock:
                self._failed += 1
            self._open(selector, key.data["kind"])
            return
        selector.modify(key.fileobj, selectors.EVENT_READ, key.data)
        with self._lock:
            self._held += 1

    def _run(self):
        selector = selectors.DefaultSelector()
        for kind in self.kinds:
            self._open(selector, kind)
        next_byte = time.monotonic() + 1.0
        while not self._stop.is_set() and time.monotonic() < self.until:
            for key, events in selector.select(timeout=0.1):
                if events & selectors.EVENT_WRITE:
                    self._connected(selector, key)
                    continue
                try:
                    gone = key.fileobj.recv(4096) == b""
                except BlockingIOError:
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
                    with self._lock:
                        self._held -= 1
                        self._reopened += 1
                    self._open(selector, key.data["kind"])
            if time.monotonic() >= next_byte:
                next_byte += 1.0
                for key in list(selector.get_map().values()):
                    if key.data["kind"] != "slow" or key.events != selectors.EVENT_READ:
                        continue
                    at = key.data["sent"] % len(self.SLOW_HEAD)
                    try:
                        key.fileobj.send(self.SLOW_HEAD[at:at + 1])
                        key.data["sent"] += 1
                    except OSError:
                        pass
                with self._lock:
                    self._rounds += 1
        for key in list(selector.get_map().values()):
            key.fileobj.close()
        selector.close()


def timed(action):
    started = time.monotonic()
    value = action()
    return value, time.monotonic() - started


def test_connections_that_send_no_request_cannot_crowd_out_the_page(host):
    page_times, call_times = [], []
    # An event stream open before the crowd came is never given up to it.
    assert host.call("events", "listen", {"event": "changed"})["ok"]
    conn, stream = host.open_events()
    with Crowd(host.port, idle=64, slow=200) as crowd:
        # Every slot taken and the slow ones well under way.
        wait_for(lambda: crowd.held() >= 264 and crowd.rounds() >= 3,
                 what=lambda: f"the crowd's connections ({crowd.counts()})")
        held = []
        for _ in range(5):
            # The premise, each time the page asks: the crowd holds more
            # connections than the host has slots.
            held.append(crowd.held())
            assert held[-1] > HOST_CONNECTIONS, crowd.counts()
            (response, body), seconds = timed(lambda: host.request("GET", "/index.html"))
            assert response.status == 200 and b"__BRIDGE__" in body
            page_times.append(seconds)
            answer, seconds = timed(lambda: host.invoke("echo", {"text": "still here"}))
            assert answer == {"ok": True, "value": "still here"}
            call_times.append(seconds)
        assert host.invoke("from_thread", {"text": "kept"})["ok"]
        assert stream.fp.readline() == b'data: {"event":"changed","payload":"kept"}\n'
        counts = crowd.counts()
    stream.close()
    conn.close()
    # The goal is 1 s. A page crowded out is never answered, which the
    # client's own 15 s wait turns into a failure: no bound here on top.
    print(f"\nwith 64 idle and 200 slow connections ({counts}; held when the page "
          f"asked: {held}): page request median {statistics.median(page_times):.3f} s, "
          f"max {max(page_times):.3f} s; bridge call median "
          f"{statistics.median(call_times):.3f} s, max {max(call_times):.3f} s")


class RefusedSender:
    """What a local process without the key can do after the host has refused
    its request from the head (a foreign Host: 421; a call without the key:
    403): keep sending, a megabyte at a time, for as long as the connection
    lasts, and connect again once it is cut. It notes how long each of its
    connections lasted."""

    def __init__(self, host, head: bytes):
        self.host = host
        self.head = head
        self.lives = []  # seconds each cut connection lasted
        self.refused = threading.Event()  # set once its first head has gone
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        chunk = b"x" * MB
        while not self._stop.is_set():
            try:
                s = socket.create_connection(("127.0.0.1", self.host.port), timeout=30)
            except OSError:
                continue
            opened = time.monotonic()
            try:
                s.sendall(self.head)
                self.refused.set()
                while not self._stop.is_set():
                    s.sendall(chunk)
            except OSError:
                self.lives.append(time.monotonic() - opened)
            finally:
                s.close()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=60)


def test_refused_senders_that_keep_sending_hold_up_neither_the_page_nor_the_end(fixture, host):
    """Two local processes without the key keep sending after their refusal:
    the page and a call are still answered at once, each sender's connection
    is cut at the end of its short linger, and the program still ends within
    moments, its page host with it."""
    foreign_host = b"GET / HTTP/1.1\r\nHost: example.com\r\n\r\n"
    keyless_call = (b"POST /__bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                    b"Content-Length: %d\r\n\r\n" % (host.port, MB))
    senders = [RefusedSender(host, foreign_host), RefusedSender(host, keyless_call)]
    page_times, call_times = [], []
    try:
        wait_for(lambda: all(sender.refused.is_set() for sender in senders),
                 what="both senders sending")
        probing_until = time.monotonic() + 10
        while time.monotonic() < probing_until:
            (response, _), seconds = timed(lambda: host.request("GET", "/", timeout=5))
            assert response.status == 200
            page_times.append(seconds)
            answer, seconds = timed(lambda: host.invoke("echo", {"text": "here"}))
            assert answer == {"ok": True, "value": "here"}
            call_times.append(seconds)
            time.sleep(0.25)
        assert host.invoke("exit_with", {"code": 0}) == {"ok": True, "value": None}
        asked = time.monotonic()
        assert fixture.wait(timeout=30) == 0
        ended_after = time.monotonic() - asked
    finally:
        for sender in senders:
            sender.stop()
    assert all(sender.lives for sender in senders), "a sender's connection was never cut"
    lives = [max(sender.lives) for sender in senders]
    print(f"\nwith two refused senders: page at most {max(page_times):.3f} s, call at most "
          f"{max(call_times):.3f} s ({len(page_times)} probes each); longest connection of "
          f"each sender {lives[0]:.2f} s, {lives[1]:.2f} s; ended {ended_after:.2f} s after "
          f"it was asked to")
    assert max(page_times) < 1.0 and max(call_times) < 1.0
    # The host gives a refused connection half a second after its answer.
    assert max(lives) < 3.0, lives
    assert ended_after < 3.0
    assert not [line for line in fixture.lines if "did not stop" in line], fixture.lines


def wine_process(prefix, exe_name) -> int:
    """The Linux process that runs the Windows program in the prefix (Wine
    hands it to init as its parent, so it is found by its prefix)."""
    wanted = f"WINEPREFIX={prefix.path}".encode()

    def find():
        for entry in Path("/proc").iterdir():
            try:
                argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0]
                if not argv0.replace(b"\\", b"/").lower().endswith(exe_name.encode()):
                    continue
                if wanted in (entry / "environ").read_bytes().split(b"\0"):
                    return int(entry.name)
            except (OSError, ValueError):
                continue
        return None
    return wait_for(find, what=f"the process of {exe_name}")


def memory_kb(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


def raw_post(port, what, headers, body: bytes):
    """The status of one bridge POST; 0 when the host closed without an answer."""
    head = (f"POST /__bridge/{what} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            f"Content-Length: {len(body)}\r\n" +
            "".join(f"{k}: {v}\r\n" for k, v in headers.items()) + "\r\n").encode()
    with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
        try:
            s.sendall(head + body)
            answer = s.recv(64)
        except OSError:
            return 0
    return int(answer.split()[1]) if answer.startswith(b"HTTP/1.1 ") else 0


def test_a_page_with_the_key_cannot_make_the_tray_run_hold_memory_without_bound(
        tray_page, wine_prefix):
    app = tray_page.start(config={"skipDrives": ALL_DRIVES_BUT_D}, open_page=False)
    host = Host(app.port, app.key)
    pid = wine_process(wine_prefix, "tolvane.exe")
    assert host.invoke("log_path")["ok"]
    start_kb = memory_kb(pid, "VmRSS")

    # Huge event names are refused and kept nowhere.
    for _ in range(100):
        assert host.call("events", "listen", {"event": "e" * MB}) == {
            "ok": False, "error": "event name is longer than 256 bytes"}

    # Two pages subscribe and never open a stream; a megabyte per event.
    hoarders = [Host(host.port, host.key, page=f"hoarder-page-{n}") for n in (1, 2)]
    for page in hoarders:
        assert page.call("events", "listen", {"event": "big"})["ok"]
    for n in range(300):
        payload = f"{n:04d}" + "x" * (MB - 200)
        assert host.call("events", "emit", {"event": "big", "payload": payload}) == {
            "ok": True, "value": None}

    # Sixteen bodies at once whose parsed form would be a hundred times their size.
    zeros = "[" + ",".join(["0"] * 500_000) + "]"
    body = json.dumps({"cmd": "log_path", "args": {"list": "@"}}).replace(
        '"@"', zeros).encode()
    assert len(body) < 1024 * 1024
    statuses = [None] * 16

    def send(i):
        statuses[i] = raw_post(host.port, "invoke", host.bridge_headers(), body)
    threads = [threading.Thread(target=send, args=(i,)) for i in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert set(statuses) <= {413, 503}, statuses

    peak_kb, end_kb = memory_kb(pid, "VmHWM"), memory_kb(pid, "VmRSS")
    print(f"\ntray run memory: {start_kb / 1024:.0f} MB before, peak {peak_kb / 1024:.0f} MB, "
          f"{end_kb / 1024:.0f} MB after the abuse")
    # The goal is about 100 MB in all; without the bounds this reaches gigabytes.
    assert peak_kb - start_kb < 150 * 1024

    # The page is still answered, and a hoarder that opens its stream at last
    # gets the newest messages.
    assert host.invoke("log_path")["ok"]
    conn, stream = hoarders[0].open_events()
    first = stream.fp.readline()
    stream.close()
    conn.close()
    assert first.startswith(b'data: {"event":"big","payload":"0299x')


class CuttingProxy:
    """Stands between the browser and the page host, as the network does: it
    passes every connection through (with Host and Origin naming the host, so
    that the host sees its own address) and can cut the event streams under
    way, refusing new ones until told to pass them again (closing them
    unanswered, or with an answer of its own, as another server at the port
    would). It can also do something before it passes on the first request
    that begins a certain way, and answer pages itself."""

    def __init__(self, host_port):
        self.host_port = host_port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.streams = []  # (client, upstream) of event streams under way
        self.refusing = False
        self.refusal = b""  # what a refused stream is answered; nothing: closed
        self.refused_by_host = 0  # event streams the host did not take
        # (method and path, status) of the host's answer to each other request
        self.answers = []
        self.before = []  # (start of a request, what to do before it goes on)
        self.page_answer = None  # when set, every GET of /index.html gets this
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(65536)
            if not chunk:
                client.close()
                return
            head += chunk
        is_stream = head.startswith(b"GET /__bridge/events ")
        with self.lock:
            refusal = self.refusal if is_stream and self.refusing else None
            page_answer = self.page_answer if head.startswith(b"GET /index.html") else None
            due = [entry for entry in self.before if head.startswith(entry[0])][:1]
            for entry in due:
                self.before.remove(entry)
        if refusal is not None or page_answer is not None:
            try:
                client.sendall(refusal or page_answer or b"")
            except OSError:
                pass
            client.close()
            return
        for _, action in due:
            action()
        ours, theirs = f"127.0.0.1:{self.port}".encode(), f"127.0.0.1:{self.host_port}".encode()
        head = head.replace(b"Host: " + ours, b"Host: " + theirs).replace(
            b"Origin: http://" + ours, b"Origin: http://" + theirs)
        try:
            upstream = socket.create_connection(("127.0.0.1", self.host_port), timeout=30)
            upstream.sendall(head)
        except OSError:
            client.close()
            return
        if is_stream:
            # The host takes a stream with a 200; it turns one away with
            # another status, or by closing the connection unanswered.
            try:
                first = upstream.recv(65536)
                client.sendall(first)
            except OSError:
                first = b""
            with self.lock:
                if first.startswith(b"HTTP/1.1 200 "):
                    self.streams.append((client, upstream))
                else:
                    self.refused_by_host += 1
            if not first:
                for s in (client, upstream):
                    s.close()
                return
        threading.Thread(target=self._pipe, args=(client, upstream), daemon=True).start()
        asked = b" ".join(head.split(b" ")[:2]).decode("ascii", "replace")
        self._pipe(upstream, client, None if is_stream else lambda first: self._note(asked, first))

    def _note(self, asked, first):
        status = re.match(rb"HTTP/1\.1 (\d{3}) ", first)
        with self.lock:
            self.answers.append((asked, int(status.group(1)) if status else None))

    @staticmethod
    def _pipe(source, sink, on_first=None):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if on_first:
                    on_first(data)
                    on_first = None
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut_streams(self):
        with self.lock:
            self.refusing = True
            for client, upstream in self.streams:
                for s in (client, upstream):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
            self.streams = []

    def pass_streams(self):
        with self.lock:
            self.refusing = False

    def answer_streams_with(self, status):
        """From now on, refused streams are answered with this status, as a
        server that is not the page's program answers them."""
        with self.lock:
            self.refusal = b"HTTP/1.1 %d Refused\r\nContent-Length: 0\r\n\r\n" % status

    def do_before(self, start: bytes, action):
        """Runs the action before the first request whose head begins so is
        passed on; the request waits for it."""
        with self.lock:
            self.before.append((start, action))

    def answered(self, asked, status) -> int:
        """How many requests ("POST /__bridge/call") the host answered so."""
        with self.lock:
            return self.answers.count((asked, status))

    def refused_answers(self) -> int:
        """How many requests other than streams the host answered 503."""
        with self.lock:
            return [status for _, status in self.answers].count(503)

    def host_refusals(self) -> int:
        with self.lock:
            return self.refused_by_host

    def close(self):
        self.listener.close()


def hold_free_slots(host):
    """Opens event streams with the key, each of a page of its own (a page's
    newer stream ends its older ones), until the host takes no more; they keep
    the window counted as open. Returns them, to be closed later. A host that
    takes more streams than it has connections is not refusing: that fails
    rather than holding streams without end."""
    held, refusals = [], 0
    while refusals < 3:
        if len(held) > HOST_CONNECTIONS:
            release(held)
            raise AssertionError(f"the host took {len(held)} event streams, more than "
                                 f"its {HOST_CONNECTIONS} connections")
        holder = Host(host.port, host.key, page=f"holder-page-{next(HOLDER_PAGES):04d}")
        try:
            held.append(holder.open_events())
            refusals = 0
        except (OSError, http.client.HTTPException, AssertionError):
            refusals += 1
            time.sleep(0.2)
    return held


def release(held):
    for conn, stream in held:
        stream.close()
        conn.close()


# Tries of the page to listen again that the host refuses before it takes one.
PAGE_TRIES = 8


def test_a_page_whose_stream_was_cut_listens_again_once_the_host_takes_it(
        fixture, host, page_driver):
    proxy = CuttingProxy(host.port)
    driver = page_driver
    held = []
    try:
        driver.open(f"http://127.0.0.1:{proxy.port}/index.html#{host.key}")
        driver.wait_text("#out", "from page", timeout=30)

        hears(driver, host, "first")

        # The host fills up with streams that keep the window open; then the
        # page's own stream is cut and its slot taken too, so that every try
        # of the page to listen again is refused by the host itself.
        held = hold_free_slots(host)
        proxy.cut_streams()
        held += wait_for(lambda: hold_free_slots(host), timeout=20,
                         what="the page's slot coming free")
        # With nobody answering its tries for a few seconds, the page takes its
        # program for gone, says so and looks for it only every 3 s.
        driver.wait("document.querySelector('bridge-notice') !== null", timeout=10)
        refused_before = proxy.host_refusals()
        streams_before = driver.request_paths().count("/__bridge/events")
        proxy.pass_streams()

        def how_the_page_tries():
            notice = driver.eval("document.querySelector('bridge-notice')?.textContent ?? null")
            return (f"so far {proxy.host_refusals() - refused_before} refused by the host, of "
                    f"{driver.request_paths().count('/__bridge/events') - streams_before} tries "
                    f"through the open proxy; the page's line: {notice!r}")
        # The host's first refusal is an answer: the page takes the busy host
        # back and keeps trying at its usual pace (its waits grow to 1 s), with
        # no line over it.
        wait_for(lambda: proxy.host_refusals() > refused_before, timeout=10,
                 what=lambda: f"a try of the page refused by the host ({how_the_page_tries()})")
        refused_first = proxy.host_refusals()
        wait_for(lambda: proxy.host_refusals() >= refused_first + PAGE_TRIES,
                 timeout=PAGE_TRIES * 1.0 + 5.0,
                 what=lambda: f"{PAGE_TRIES} more tries of the page to listen again, refused by "
                              f"the host at the page's usual pace ({how_the_page_tries()})")
        assert driver.eval("document.querySelector('bridge-notice')") is None, how_the_page_tries()

        release(held[1:])
        held = held[:1]
        hears(driver, host, "second")
        release(held)
        held = []
        # Through twice the host's grace for a window without a stream (1.5 s),
        # the window is never counted as closed, and the page still hears.
        holds(lambda: host.call("windows", "is_visible") == {"ok": True, "value": True} and
              "close: prevented" not in fixture.lines, seconds=3.0,
              what="the window counted as open")
        hears(driver, host, "third")
        assert driver.eval("document.querySelector('bridge-notice')") is None
    finally:
        release(held)
        proxy.close()


def fill_host(host, streams_of_others=0):
    """Has every connection of the host served: the event streams it allows
    (but for those that others may hold), then calls whose bodies never come
    (the host gives a body 10 s). Returns the streams and the calls' sockets,
    to be released."""
    streams = []
    wanted = HOST_STREAMS - streams_of_others

    def all_streams():
        streams.extend(hold_free_slots(host))
        return len(streams) >= wanted
    wait_for(all_streams, what=lambda: f"the host's {wanted} streams (held {len(streams)})")
    calls = hold_calls_without_bodies(host, HOST_CONNECTIONS - len(streams))

    def full():
        try:
            return host.request("GET", "/index.html", timeout=5)[0].status == 503
        except (OSError, http.client.HTTPException):
            return False
    wait_for(full, timeout=5, what="a newcomer told the host is busy")
    return streams, calls


def test_a_page_reloaded_while_its_host_is_full_is_the_busy_page_until_the_host_has_room(
        hostile_fixture, page_driver, request):
    """The product's name is hostile: the busy page shows it as it is."""
    _, port, key = hostile_fixture.address()
    host = Host(port, key)
    proxy = CuttingProxy(port)
    driver = page_driver
    streams, calls = [], []
    try:
        driver.open(f"http://127.0.0.1:{proxy.port}/index.html#{key}")
        driver.wait_text("#out", "from page", timeout=30)
        # The page's own stream is cut and kept from the host until the test
        # has every connection of the host, so that the reload finds none.
        proxy.cut_streams()
        streams, calls = fill_host(host)
        proxy.pass_streams()

        driver.reload()
        driver.wait_text("body > p", f"{HOSTILE_PRODUCT} is busy. This page will load by "
                                     "itself in a moment.", timeout=10)
        assert driver.eval("document.title") == HOSTILE_PRODUCT
        # Dark as the program's page, not a white flash between two of its loads.
        shot = leave_screenshot(driver, request, "-busy")
        assert brightness(shot) < 0.2, f"the busy page looks light ({shot})"
        # While the host is full, the page waits: a busy host is not a gone one.
        holds(lambda: driver.eval("[document.querySelector('bridge-notice'), "
                                  "document.getElementById('out')]") == [None, None],
              seconds=2.0, what="the busy page, without a line over it")

        release(streams)
        for s in calls:
            s.close()
        streams, calls = [], []
        driver.wait_text("#out", "from page", timeout=10)
        hears(driver, host, "loaded")
        assert driver.page_errors() == []
    finally:
        release(streams)
        for s in calls:
            s.close()
        proxy.close()


def brightness(picture) -> float:
    """How light a picture looks on the whole, from 0 (black) to 1 (white)."""
    mean = subprocess.run(["convert", str(picture), "-colorspace", "Gray", "-format",
                           "%[fx:mean]", "info:"], capture_output=True, text=True, timeout=60)
    assert mean.returncode == 0, mean.stderr
    return float(mean.stdout)


def free(held):
    streams, calls = held
    release(streams)
    for s in calls:
        s.close()
