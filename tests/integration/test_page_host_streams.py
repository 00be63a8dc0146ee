"""The page host's event streams cannot crowd out the page: however many a key
holder opens, and however slowly it reads them, the page and its calls are
still answered, and a full host says it is busy. A stream carries its events
as soon as the page can take them, and a stopping host's last frame reaches
even a page far behind (through the shell fixture, tests/shell_fixtures)."""
import contextlib
import fcntl
import json
import select
import socket
import termios
import time
from pathlib import Path

import pytest

from harness import wait_for
from shell_fixture_run import (PAGE_DIR, Host, hold_calls_without_bodies, open_raw_stream,
                               read_to_end, read_until_closed)
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

# The shipped limits, written out: connections and streams in all, and a page's own.
HOST_CONNECTIONS = 64
HOST_STREAMS = 16
PAGE_STREAMS = 2
# A stream whose page has taken none of its waiting bytes for this long ends.
STREAM_SEND_DEADLINE = 30


def open_stream(host, page, receive_buffer=None):
    """A raw event stream of the page: the socket and the status of its answer."""
    s = open_raw_stream(host, page, receive_buffer)
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(1)
        if not chunk:
            break
        head += chunk
    status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/1.1 ") else None
    return s, status


def timed(action):
    started = time.monotonic()
    result = action()
    return result, time.monotonic() - started


def fill_with_events(host, count, size):
    """Queues events for the pages listening to "changed", a little apart, so
    that each reaches the stream's socket rather than displacing the one
    before it in the page's bounded queue."""
    for i in range(count):
        assert host.invoke("from_thread", {"text": str(i % 10) * size})["ok"]
        time.sleep(0.05)


def test_streams_beyond_the_limits_cannot_take_the_slots_of_the_page(host):
    assert host.call("events", "listen", {"event": "changed"})["ok"]
    # One page reconnecting again and again holds two streams: the newest end
    # the oldest, which the host closes.
    own = [open_stream(host, host.page) for _ in range(PAGE_STREAMS + 1)]
    assert [status for _, status in own] == [200] * (PAGE_STREAMS + 1)
    assert read_to_end(own[0][0], 5) == b""
    # Pages enough to take every connection get no more than the host's streams.
    others = [open_stream(host, f"otherpage-{i:04d}") for i in range(64)]
    try:
        statuses = [status for _, status in others]
        assert statuses == [200] * (HOST_STREAMS - PAGE_STREAMS) + \
            [503] * (64 - HOST_STREAMS + PAGE_STREAMS), statuses
        (response, _), seconds = timed(lambda: host.request("GET", "/", timeout=5))
        assert response.status == 200 and seconds < 1.0, seconds
        answer, seconds = timed(lambda: host.invoke("echo", {"text": "still here"}))
        assert answer == {"ok": True, "value": "still here"} and seconds < 1.0, seconds
        # The page's streams still carry its events (either of its two may take one).
        assert host.invoke("from_thread", {"text": "kept"})["ok"]
        ready, _, _ = select.select([s for s, _ in own[1:]], [], [], 5)
        assert ready, "the page's streams got no event"
        assert ready[0].makefile("rb").readline() == \
            b'data: {"event":"changed","payload":"kept"}\n'
    finally:
        for s, _ in own + others:
            s.close()


@pytest.mark.long
def test_a_stream_whose_page_stops_reading_is_ended(fixture, host):
    assert host.call("events", "listen", {"event": "changed"})["ok"]
    s, status = open_stream(host, host.page, receive_buffer=4096)
    assert status == 200
    # Well more than the sockets between us hold (a send buffer grows to 4 MB
    # here): the host's send waits.
    fill_with_events(host, 30, 500_000)
    fixture.wait_for_line(r"^log: shell: a page of window `\S+` took none of its events for "
                          r"30 s; its stream ended$", timeout=STREAM_SEND_DEADLINE + 30)
    received = read_to_end(s, 10)
    assert received is not None, "the host kept a stream open whose page took nothing"
    s.close()
    assert host.invoke("echo", {"text": "x"})["ok"]


def test_an_event_queued_while_the_stream_sends_goes_out_as_soon_as_it_can(host):
    """Events queued while the stream is still sending an earlier one follow
    it as soon as it has gone out: none waits for the stream's next
    keep-alive, 15 s later, however large the ones before it are."""
    assert host.call("events", "listen", {"event": "flood"})["ok"]
    s = open_raw_stream(host, host.page, receive_buffer=4096)
    try:
        # A page that was busy for a moment: more than the sockets between us
        # hold waits for it, then the last event comes.
        for i in range(10):
            assert host.call("events", "emit", {"event": "flood", "payload": str(i) * 900_000})[
                "ok"]
        assert host.call("events", "emit", {"event": "flood", "payload": "the last one"})["ok"]
        # The page reads as fast as it comes.
        last_one = b'"payload":"the last one"'
        arrivals = [time.monotonic()]  # when each chunk came, until the last event's
        tail = b""
        s.settimeout(0.5)
        while last_one not in tail and time.monotonic() - arrivals[0] < 30:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                continue
            assert chunk, "the stream ended before the last event"
            arrivals.append(time.monotonic())
            tail = tail[-len(last_one):] + chunk
    finally:
        s.close()
    assert last_one in tail, "the last event did not come within 30 s"
    longest = max(b - a for a, b in zip(arrivals, arrivals[1:]))
    assert longest <= 2.0, f"{longest:.1f} s without a byte before the last event"


@contextlib.contextmanager
def every_slot_busy(host):
    """Every connection the host serves taken: its streams, and calls whose
    bodies are still on their way (for the ten seconds a body may take).
    Once they leave and the host has seen them go, the page is served again."""
    streams = [open_stream(host, f"fullpage-{i:04d}")[0] for i in range(HOST_STREAMS)]
    calls = []
    try:
        calls = hold_calls_without_bodies(host, HOST_CONNECTIONS - HOST_STREAMS)
        # Full once the last heads have reached their threads.
        wait_for(lambda: newcomer_told_busy(host), timeout=5,
                 what="a newcomer told the host is busy")
        yield
    finally:
        for s in streams + calls:
            s.close()
    wait_for(lambda: host.request("GET", "/")[0].status == 200, timeout=5,
             what="the page served again")


def newcomer(host, send_head=True):
    s = socket.create_connection(("127.0.0.1", host.port), timeout=5)
    if send_head:
        send_page_head(host, s)
    return s


def send_page_head(host, s):
    try:
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % host.port)
    except OSError:
        pass  # closed already: what it was told before, if anything, is still read


def answer_of(s):
    """The start of what the host answered; empty when it closed unanswered."""
    try:
        return s.recv(64)
    except ConnectionResetError:
        return b""


def newcomer_told_busy(host):
    with newcomer(host) as s:
        return answer_of(s).startswith(b"HTTP/1.1 503 ")


def test_a_newcomer_to_a_full_host_is_told_it_is_busy(host):
    """With every connection being served, a newcomer is answered 503 rather
    than closed unanswered: a page could not tell that from a host gone."""
    with every_slot_busy(host):
        # However many come, each is told, and none gets a thread beyond the limit.
        for _ in range(3):
            assert newcomer_told_busy(host)


def test_a_newcomer_pushed_out_before_its_head_came_is_told_it_is_busy(host):
    """A newcomer to a full host that has not yet sent its head gives way to
    the next one, but is answered from its head all the same, as any
    newcomer: a page whose head comes a moment late gets the busy page, not
    a bare refusal, and must not find the host gone."""
    with every_slot_busy(host):
        # Each comes while the one before is still there: the first stays
        # after its answer, the second waits for its head. The host takes
        # them in the order they came.
        first = newcomer(host)
        answers = [answer_of(first)]
        late = newcomer(host, send_head=False)
        third = newcomer(host)
        try:
            answers += [None, answer_of(third)]
            # The third was answered, so the host has seen it come.
            send_page_head(host, late)
            answers[1] = answer_of(late)
        finally:
            for s in (first, late, third):
                s.close()
        busy_page = b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html;"
        assert [a[:len(busy_page)] for a in answers] == [busy_page] * 3, answers


def test_a_full_host_still_gives_a_page_its_script(host):
    """A page that loads as the host fills up must not be left without its
    script: page files are small and kept in memory, so a full host answers
    them as ever. The page itself is the busy page, and whatever is not a
    page file is refused."""
    with every_slot_busy(host):
        script = read_to_end(answered(host, b"GET /main.js"), 10)
        page = read_to_end(answered(host, b"GET /index.html"), 10)
        missing = read_to_end(answered(host, b"GET /nothing.js"), 10)
        call = read_to_end(answered(host, b"POST /__bridge/invoke"), 10)
    head, _, body = script.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200 OK\r\n") and body == (PAGE_DIR / "main.js").read_bytes()
    assert page.startswith(b"HTTP/1.1 503 ") and b"is busy" in page
    assert missing.startswith(b"HTTP/1.1 404 ")
    assert call.startswith(b"HTTP/1.1 503 ")


def answered(host, request_line):
    """A connection that has sent a request with the bridge's headers and no body."""
    s = socket.create_connection(("127.0.0.1", host.port), timeout=5)
    method, path = request_line.decode().split(" ")
    s.sendall(host.raw_head(method, path))
    return s


# A stopping host's last frame on every stream, and its event frames.
EXIT_FRAME = b"event: exit\ndata: {}\n\n"
STREAM_HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"


def event_frame(event, payload):
    return b"data: " + json.dumps({"event": event, "payload": payload},
                                  separators=(",", ":")).encode() + b"\n\n"


class SlowPage:
    """An event stream whose page reads only when told to, and which can tell
    how far the host has got: the bytes it has handed to the connection are
    those the page read, those waiting in the page's socket and those waiting
    in the host's (Linux counts the last in /proc/net/tcp)."""

    def __init__(self, host, page):
        self.socket = open_raw_stream(host, page, receive_buffer=4096)
        self.ports = (host.port, self.socket.getsockname()[1])
        self.read = bytearray()

    def take(self, count):
        self.socket.settimeout(10)
        while count > 0:
            chunk = self.socket.recv(min(count, 65536))
            assert chunk, "the stream ended"
            self.read += chunk
            count -= len(chunk)

    def wake_the_host(self):
        """A byte that the host's stream reads and drops; it then sends what
        the sockets take."""
        self.socket.send(b"\n")

    def handed_over(self):
        unread = int.from_bytes(fcntl.ioctl(self.socket, termios.FIONREAD, b"\0" * 4), "little")
        for row in Path("/proc/net/tcp").read_text().splitlines()[1:]:
            local, remote, _, queues = row.split()[1:5]
            if (int(local.split(":")[1], 16), int(remote.split(":")[1], 16)) == self.ports:
                return len(self.read) + unread + int(queues.split(":")[0], 16)
        raise AssertionError("the host's end of the stream is gone")

    def settled(self):
        """How far the host has got, once its sends have stopped (bytes on
        their way between the sockets are counted twice until acknowledged)."""
        seen = []

        def unchanged():
            seen.append(self.handed_over())
            return len(seen) > 1 and seen[-1] == seen[-2]

        wait_for(unchanged, timeout=10, interval=0.3, what="the host's sends to stop")
        return seen[-1]


def test_a_stopping_host_says_farewell_right_after_the_message_under_way(fixture, host):
    """A page far behind when the program stops gets its last frame right
    after the message on its way, not after everything it is behind: the
    stop waits only half a second for that frame, which is too little for a
    backlog to go out first."""
    behind = Host(host.port, host.key, page="behind-page-0001")
    assert behind.call("events", "listen", {"event": "flood"})["ok"]
    page = SlowPage(host, behind.page)
    try:
        # Large events, more than the sockets between us hold: the host's
        # stream stops in the middle of one, and the newest waits behind it.
        large = [f"{i:04d}" + "L" * 900_000 for i in range(6)]
        for payload in large:
            assert host.call("events", "emit", {"event": "flood", "payload": payload})["ok"]
            # Each reaches the stream while there is room.
            at = page.settled()
        started = (at - len(STREAM_HEAD)) // len(event_frame("flood", large[0])) + 1
        assert started < len(large), "the sockets between us took every large event"
        stream = STREAM_HEAD + b"".join(event_frame("flood", p) for p in large[:started])
        large_end = len(stream)
        # A backlog of small events, for which the waiting large one gives way.
        small = [f"{i:04d}" + "s" * 25_000 for i in range(40)]
        for payload in small:
            assert host.call("events", "emit", {"event": "flood", "payload": payload})["ok"]
        stream += b"".join(event_frame("flood", p) for p in small)
        # The page takes the rest of the large event and a little more: the
        # host's stream goes on into the backlog until the sockets are full.
        # Woken twice, as the stream may wait for a wake-up after the rest of
        # the large event before it takes the backlog.
        page.take(large_end + 100_000 - at)
        for _ in range(2):
            page.wake_the_host()
            at = page.settled()
        as_sent = page.read == stream[:len(page.read)]
        assert as_sent, "the page read other bytes than the events sent"
        each = len(event_frame("flood", small[0]))
        under_way = (at - large_end) // each
        assert 0 <= under_way < len(small) - 10, (
            f"the stream got to message {under_way} of the backlog; most of it must still wait")
        # Room for the rest of that message and the last frame, but not for
        # the backlog; too little for the host to be told of it.
        page.take(100_000)
        assert page.settled() == at, "the host's stream went on"

        assert host.invoke("exit_with", {"code": 7}) == {"ok": True, "value": None}
        assert fixture.wait(timeout=60) == 7
        rest = read_to_end(page.socket, 30)
        assert rest is not None, "the stream stayed open after the program ended"
        received = bytes(page.read) + rest
    finally:
        page.socket.close()
    farewell = received.endswith(EXIT_FRAME)
    assert farewell, (f"no last frame: the host stopped with message {under_way} of a backlog "
                      f"of {len(small)} under way, and sent {len(received) - at} more bytes "
                      f"of the backlog instead")
    before = received[:-len(EXIT_FRAME)].rstrip(b"\n")
    as_sent = stream.startswith(before)
    assert as_sent, "the messages before the last frame are not those sent"
    assert len(before) <= large_end + (under_way + 1) * each, (
        f"the last frame came after message {under_way} of the backlog, which was under way, "
        f"and {(len(before) - large_end) // each - under_way} more")


def test_a_stopping_host_never_ends_a_page_far_behind_in_the_middle_of_a_message(fixture, host):
    """A page too far behind to take the rest of the message under way and
    the last frame within the stop's half second: its stream is reset, never
    ended as if the message it breaks off were whole."""
    behind = Host(host.port, host.key, page="far-behind-0001")
    assert behind.call("events", "listen", {"event": "flood"})["ok"]
    page = SlowPage(host, behind.page)
    try:
        frame = len(event_frame("flood", "0000" + "L" * 900_000))
        for i in range(6):
            assert host.call("events", "emit", {"event": "flood",
                                                "payload": f"{i:04d}" + "L" * 900_000})["ok"]
            # Each reaches the stream while there is room.
            at = page.settled()
        # The host's sends have stopped in the middle of a message, far more
        # of it waiting than the page's socket takes.
        assert (at - len(STREAM_HEAD)) % frame != 0
        assert host.invoke("exit_with", {"code": 7}) == {"ok": True, "value": None}
        assert fixture.wait(timeout=60) == 7
        received, reset = read_until_closed(page.socket, 30)
    finally:
        page.socket.close()
    assert received.endswith(EXIT_FRAME) or reset, (
        f"the stream ended as if whole after {len(received)} bytes, in the middle of a message")
