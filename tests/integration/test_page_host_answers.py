"""An answer of the page host never holds its thread for good: one that does
not go out is given up, and its thread and slot come back (through the shell
fixture, tests/shell_fixtures).

Under Wine a blocking send of more than the socket takes at once, to a peer
that has already closed, never returns; so the clients here close right after
their request, with a small receive buffer that lets little of an answer in.
A client that stays and reads nothing holds up only an answer larger than the
host's socket takes at once (on loopback here, a few megabytes): the fixture's
`repeat` command makes one."""
import json
import os
import time

from harness import wait_for
from shell_fixture_run import raw_connection
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

# The shipped limits, written out: how long an answer may take to go out, and
# the connections the host serves at once.
ANSWER_DEADLINE = 10
HOST_CONNECTIONS = 64
# An unknown command's name comes back in its error, so this call's answer is
# as large as its body.
LONG_NAME = "a" * 1_000_000
# What all calls under way, and the large answers waiting to go out, may hold.
BODY_BUDGET_BYTES = 32 * 1024 * 1024
# More than the host's socket takes at once, so that it waits on its reader.
LARGE_ANSWER_BYTES = 8_000_000
GIVEN_UP_LINE = (r"^log: shell: an answer could not go out in 10 s; "
                 r"its connection was closed$")


def ask_and_read_nothing(host, call):
    """A client that sends a call and then reads nothing; it lets only a few
    kilobytes of the answer in, the head among them."""
    s = raw_connection(host, receive_buffer=4096)
    body = json.dumps(call).encode()
    s.sendall(host.raw_head("POST", "/__bridge/invoke", content_length=len(body)) + body)
    return s


def status_of(s):
    """The status of the answer whose head has come, without reading further."""
    head = b""
    while not head.endswith(b"\r\n"):
        head += s.recv(1)
    return int(head.split(b" ")[1])


def large_answer_call():
    return {"cmd": "repeat", "args": {"text": "x", "times": LARGE_ANSWER_BYTES}}


def call_for_a_long_answer_and_leave(host):
    """Sends a call whose answer is about a megabyte, and closes at once."""
    ask_and_read_nothing(host, {"cmd": LONG_NAME, "args": {}}).close()


def threads(fixture):
    return len(os.listdir(f"/proc/{fixture.process.pid}/task"))


def test_answers_to_clients_that_left_give_their_threads_back(fixture, host):
    """Calls whose clients close right after sending them cannot take the
    host's threads for good: within the deadline their answers are given up,
    the page and its calls are served again and the program has its threads
    of rest back."""
    assert host.invoke("echo", {"text": "warm"})["ok"]
    at_rest = threads(fixture)
    # One at a time: a body takes twice its size from the host's body budget
    # only until its call has run, so none is turned away for the budget.
    for _ in range(HOST_CONNECTIONS):
        call_for_a_long_answer_and_leave(host)

    def served():
        page = host.request("GET", "/", timeout=5)[0].status
        call, answer = host.request("POST", "/__bridge/invoke", json.dumps(
            {"cmd": "echo", "args": {"text": "back"}}), host.bridge_headers(), timeout=5)
        return page == call.status == 200 and json.loads(answer) == {"ok": True, "value": "back"}

    def how_things_stand():
        page = host.request("GET", "/", timeout=5)[0].status
        return (f"the page and a call served, and the threads back to {at_rest} (the page "
                f"answered {page}; {threads(fixture)} threads)")

    wait_for(lambda: threads(fixture) <= at_rest + 2 and served(),
             timeout=ANSWER_DEADLINE + 10, interval=0.5, what=how_things_stand)


def test_a_client_that_reads_nothing_is_let_go_at_the_deadline(fixture, host):
    """A client that stays connected and takes none of its answer holds its
    thread and slot only until the answer's deadline: the host then closes the
    connection, dropping the rest, and says so in its log."""
    s = ask_and_read_nothing(host, large_answer_call())
    asked = time.monotonic()
    try:
        assert status_of(s) == 200
        fixture.wait_for_line(GIVEN_UP_LINE, timeout=ANSWER_DEADLINE + 20)
        waited = time.monotonic() - asked
        assert ANSWER_DEADLINE - 2 <= waited <= ANSWER_DEADLINE + 10, waited
        # Read now, the client finds the connection ended, long before a whole
        # answer could have come.
        received = 0
        s.settimeout(10)
        try:
            while chunk := s.recv(65536):
                received += len(chunk)
        except ConnectionResetError:
            pass
        assert received < LARGE_ANSWER_BYTES
    finally:
        s.close()
    assert host.invoke("echo", {"text": "x"}) == {"ok": True, "value": "x"}


def read_answer(s, received=b"", timeout=60):
    """The whole answer (of which `received` has come): status and body, read
    until the host closes; a reset that cuts it short leaves it short."""
    s.settimeout(timeout)
    try:
        while chunk := s.recv(1 << 20):
            received += chunk
    except ConnectionResetError:
        pass
    head, _, body = received.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), body


def repeated(times):
    return json.dumps({"ok": True, "value": "x" * times}, separators=(",", ":")).encode()


def test_a_call_that_has_run_waits_for_room_for_its_answer_and_is_never_refused(host):
    """Large answers that nobody takes are counted in the body budget while
    they wait, so answers cannot pile up past it; but a call beyond it has
    already run, and 503 would tell the page to send it again: its answer
    waits for room and then comes whole, and a small call is answered
    meanwhile."""
    room_for = BODY_BUDGET_BYTES // LARGE_ANSWER_BYTES
    unread = [ask_and_read_nothing(host, large_answer_call()) for _ in range(room_for)]
    try:
        assert [status_of(s) for s in unread] == [200] * room_for
        body = json.dumps(large_answer_call()).encode()
        s = raw_connection(host)
        s.sendall(host.raw_head("POST", "/__bridge/invoke", content_length=len(body)) + body)
        asked = time.monotonic()
        assert host.invoke("echo", {"text": "small"}) == {"ok": True, "value": "small"}
        status, answer = read_answer(s)
        waited = time.monotonic() - asked
        s.close()
    finally:
        for s in unread:
            s.close()
    assert status == 200 and answer == repeated(LARGE_ANSWER_BYTES), (status, len(answer))
    # It went out once those nobody read were let go, not beside them.
    assert waited >= ANSWER_DEADLINE - 2, waited


def test_bytes_after_a_calls_body_do_not_cut_its_answer(host):
    """Some clients send a line end after a body, or a request behind it:
    the host reads and drops them, so that its close does not turn into a
    reset that loses the end of the answer on its way."""
    times = 1_000_000
    body = json.dumps({"cmd": "repeat", "args": {"text": "x", "times": times}}).encode()
    for after in [b"\r\n", host.raw_head("GET", "/")]:
        s = raw_connection(host, receive_buffer=4096)
        try:
            s.sendall(host.raw_head("POST", "/__bridge/invoke", content_length=len(body)) + body)
            # Once the answer is on its way, the host has read the body and
            # reads no further for the call.
            first = s.recv(64)
            s.sendall(after)
            status, answer = read_answer(s, first)
        finally:
            s.close()
        assert (status, len(answer)) == (200, len(repeated(times))), after
