"""The page host's timed rules when nothing else happens: its threads sleep until
the next thing due, so a connection left alone must still be answered and closed
at its deadline, and an event stream left alone must still get its keep-alive
(through the shell fixture, tests/shell_fixtures)."""
import socket
import time

import pytest

from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

HEAD_DEADLINE = 2.0


def left_alone(port, sent: bytes):
    """Sends the bytes, then nothing: what the host answers before it closes
    the connection, and how long after the bytes it closed it."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        s.sendall(sent)
        started = time.monotonic()
        received = b""
        try:
            while chunk := s.recv(4096):
                received += chunk
        except socket.timeout:
            raise AssertionError(f"the host kept the connection open; it answered {received!r}")
        return received, time.monotonic() - started


@pytest.mark.parametrize("sent, answer", [
    pytest.param(b"", b"", id="nothing"),
    pytest.param(b"GET /index.html HTTP/1.1\r\n", b"HTTP/1.1 408 ", id="part-of-a-head"),
])
def test_a_connection_left_alone_is_answered_and_closed_at_its_head_deadline(host, sent, answer):
    received, seconds = left_alone(host.port, sent)
    assert received.startswith(answer), received
    if not answer:
        assert received == b""
    # The head's time is not cut short (the margin is for clocks' rounding),
    # and the connection does not outstay it either.
    assert HEAD_DEADLINE - 0.2 <= seconds < HEAD_DEADLINE + 3, seconds


def test_an_event_stream_left_alone_gets_its_keep_alive(host):
    assert host.call("events", "listen", {"event": "changed"})["ok"]
    # The keep-alive comes 15 s after the stream opened.
    with socket.create_connection(("127.0.0.1", host.port), timeout=30) as s:
        s.sendall(host.raw_head("GET", "/__bridge/events"))
        lines = s.makefile("rb")
        assert lines.readline().startswith(b"HTTP/1.1 200 ")
        while lines.readline() != b"\r\n":
            pass
        assert lines.readline() == b":\n"
        assert lines.readline() == b"\n"
        # The stream still carries events after it.
        assert host.invoke("from_thread", {"text": "later"})["ok"]
        assert lines.readline() == b'data: {"event":"changed","payload":"later"}\n'
