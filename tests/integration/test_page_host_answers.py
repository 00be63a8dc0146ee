"""An answer of the page host never holds its thread for good: one that does
not go out is given up, and its thread and slot come back (through the shell
fixture, tests/shell_fixtures).

Under Wine a blocking send of more than the socket takes at once, to a peer
that has already closed, never returns; so the clients here close right after
their request, with a small receive buffer that lets little of an answer in.
(A client that stays and reads nothing holds up no answer here: on loopback
the host's socket takes a whole megabyte at once, and no answer is larger.)"""
import json
import os
import socket

from harness import wait_for
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)

# The shipped limits, written out: how long an answer may take to go out, and
# the connections the host serves at once.
ANSWER_DEADLINE = 10
HOST_CONNECTIONS = 64
# An unknown command's name comes back in its error, so this call's answer is
# as large as its body.
LONG_NAME = "a" * 1_000_000


def call_for_a_long_answer_and_leave(host):
    """Sends a call whose answer is about a megabyte, and closes at once."""
    body = json.dumps({"cmd": LONG_NAME, "args": {}}).encode()
    head = (f"POST /__bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1:{host.port}\r\n" + "".join(
        f"{name}: {value}\r\n" for name, value in host.bridge_headers().items())
        + f"Content-Length: {len(body)}\r\n\r\n").encode()
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        # Before the connection, so that the window it offers is small from
        # the start: the answer's first send is then sure to find it closed.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(10)
        s.connect(("127.0.0.1", host.port))
        s.sendall(head + body)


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
