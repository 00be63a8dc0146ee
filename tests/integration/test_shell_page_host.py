"""The desktop shell's page host, its bridge and its windows, through a small
program that uses the shell alone (tests/shell_fixtures)."""
import json
import time

import pytest

from harness import wait_for
from shell_fixture_run import (FIXTURE_EXE, PAGE_DIR, Display, Fixture, Host,  # noqa: F401
                               display)


@pytest.fixture
def fixture(wine_prefix, display, tmp_path):
    f = Fixture(wine_prefix, display, tmp_path)
    yield f
    f.stop()


@pytest.fixture
def host(fixture):
    _, port, key = fixture.address()
    return Host(port, key)


def test_window_is_started_with_the_page_address(fixture):
    address, port, key = fixture.address()
    assert fixture.wait_for_recorded(1) == [address]
    assert address == f"http://127.0.0.1:{port}/index.html#{key}"


def test_page_files_are_served_as_their_sources_with_the_bridge_first(host):
    response, body = host.request("GET", "/main.js")
    assert response.status == 200
    assert body == (PAGE_DIR / "main.js").read_bytes()
    assert response.getheader("Content-Type") == "text/javascript; charset=utf-8"
    # Nothing beyond what the page needs: no policy, no extra headers.
    assert sorted(h.lower() for h, _ in response.getheaders()) == \
        ["connection", "content-length", "content-type"]

    for path in ("/index.html", "/"):
        response, body = host.request("GET", path)
        assert response.status == 200
        assert response.getheader("Content-Type") == "text/html; charset=utf-8"
        source = (PAGE_DIR / "index.html").read_bytes()
        head = source.index(b"<head>") + len(b"<head>")
        assert body.startswith(source[:head] + b"<script>")
        injected_end = body.index(b"</script>") + len(b"</script>")
        assert b"__BRIDGE__" in body[:injected_end]
        assert body[injected_end:] == source[head:]  # the page's own script comes after

    response, _ = host.request("GET", "/missing.js")
    assert response.status == 404


def test_bridge_refuses_requests_without_the_key_or_from_elsewhere(host):
    body = json.dumps({"cmd": "echo", "args": {"text": "x"}})
    cases = [
        ({"X-Bridge-Key": None}, 403),
        ({"X-Bridge-Key": "0" * 64}, 403),
        ({"Host": "localhost:%d" % host.port}, 421),
        ({"Host": "attacker.example"}, 421),
        ({"Origin": "http://attacker.example"}, 403),
    ]
    for changes, status in cases:
        headers = host.bridge_headers()
        for name, value in changes.items():
            if value is None:
                headers.pop(name)
            else:
                headers[name] = value
        response, data = host.request("POST", "/__bridge/invoke", body, headers)
        assert response.status == status, (changes, data)
        assert b"ok" not in data
    # A page file with a foreign Host is refused too (no DNS rebinding).
    response, _ = host.request("GET", "/index.html", headers={"Host": "attacker.example"})
    assert response.status == 421


def test_garbage_gets_an_error_and_the_host_keeps_serving(host):
    import socket
    for raw in (b"\x00\xff garbage\r\n\r\n", b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 100 + b"\r\n"):
        with socket.create_connection(("127.0.0.1", host.port), timeout=10) as s:
            s.sendall(raw)
            assert s.recv(64).startswith(b"HTTP/1.1 4")
    assert host.invoke("echo", {"text": "still here"}) == {"ok": True, "value": "still here"}


def test_commands_answer_and_refuse_with_the_shells_texts(host):
    assert host.invoke("echo", {"text": "ünï \"q\""}) == {"ok": True, "value": "ünï \"q\""}
    assert host.invoke("fail") == {"ok": False, "error": "it failed \"on purpose\""}
    assert host.invoke("Echo", {"text": "x"}) == {"ok": False, "error": "Command Echo not found"}
    assert host.invoke("echo") == {
        "ok": False,
        "error": "invalid args `text` for command `echo`: command echo missing required key text"}
    assert host.invoke("echo", {"text": 5}) == {
        "ok": False,
        "error": "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"}
    assert host.invoke("blocking") == {"ok": True, "value": "slow result"}


def test_facilities_pass_through_the_permission_table(host):
    assert host.call("windows", "inner_size") == {"ok": True, "value": {"width": 640, "height": 480}}
    assert host.call("app", "version") == {"ok": True, "value": "1.2.3"}
    assert host.call("windows", "title") == {"ok": True, "value": "Fixture"}
    for group, operation, args in [("windows", "close", {}),
                                   ("windows", "set_title", {"title": "changed"}),
                                   ("app", "exit", {"code": 3})]:
        answer = host.call(group, operation, args)
        assert answer == {"ok": False,
                          "error": f"facility {group}.{operation} not allowed for window `main`"}
    # Nothing changed.
    assert host.call("windows", "title") == {"ok": True, "value": "Fixture"}
    assert host.call("windows", "is_visible") == {"ok": True, "value": True}
    assert host.call("paths", "basename")["error"] == "facility paths.basename not supported"


def test_events_from_another_thread_reach_a_listening_page_at_once(host):
    """The stream's thread sleeps until a message is queued for its page: an
    event that had to wait for the stream's next keep-alive would come 15 s late."""
    assert host.call("events", "listen", {"event": "changed"}) == {"ok": True, "value": None}
    conn, stream = host.open_events()
    assert host.invoke("from_thread", {"text": "new\ntext"}) == {"ok": True, "value": None}
    queued = time.monotonic()
    line = stream.fp.readline()
    assert line == b'data: {"event":"changed","payload":"new\\ntext"}\n'
    assert time.monotonic() - queued < 2.0
    stream.close()
    conn.close()


def test_exit_with_a_code_from_another_thread_ends_the_process(fixture, host):
    assert host.invoke("exit_with", {"code": 9}) == {"ok": True, "value": None}
    assert fixture.wait() == 9


def test_setup_failure_stops_with_101_and_a_message(wine_prefix, display, tmp_path):
    f = Fixture(wine_prefix, display, tmp_path, env={"SHELL_FIXTURE_FAIL_SETUP": "1"})
    try:
        assert f.wait() == 101
        assert "error while setting up the application: setup refused" in f.lines
    finally:
        f.stop()


# The page host's budget for large bodies, and the largest body it takes.
BODY_BUDGET_BYTES = 32 * 1024 * 1024
MAX_BODY_BYTES = 1024 * 1024


def test_a_large_call_the_budget_has_no_room_for_is_refused_from_its_head(host):
    """Parsing costs at least twice the body, so sixteen heads of 1 MiB bodies
    whose bodies never come take the whole budget, and one more is answered
    503 at once, before it sends its body: it gets no thread of its own to wait
    ten seconds for a body on. Once they leave, the budget is free again."""
    import select
    import socket
    head = host.raw_head("POST", "/__bridge/invoke", content_length=MAX_BODY_BYTES)
    room_for = BODY_BUDGET_BYTES // (2 * MAX_BODY_BYTES)
    senders = [socket.create_connection(("127.0.0.1", host.port), timeout=10)
               for _ in range(room_for + 1)]
    try:
        for s in senders:
            s.sendall(head)
        answered = []
        deadline = time.monotonic() + 5
        while not answered and time.monotonic() < deadline:
            answered, _, _ = select.select(senders, [], [], 0.1)
        assert len(answered) == 1, f"{len(answered)} of {len(senders)} heads were answered"
        assert answered[0].recv(64).startswith(b"HTTP/1.1 503 ")
        # The others still wait for their bodies.
        assert select.select(senders, [], [], 0.5)[0] == answered
    finally:
        for s in senders:
            s.close()
    # The host sees them go a moment later; a call it turns away until then is
    # answered 503 and may come again.
    padded = json.dumps({"cmd": "echo",
                         "args": {"text": "room again", "pad": "x" * (2 * 64 * 1024)}})

    def echoed():
        response, data = host.request("POST", "/__bridge/invoke", padded, host.bridge_headers())
        assert response.status in (200, 503), (response.status, data)
        return json.loads(data) if response.status == 200 else None

    assert wait_for(echoed, timeout=5, what="room in the budget again") == {
        "ok": True, "value": "room again"}
