"""`--sync-once`: each account-level export goes to the service once per change."""

import pytest

from fake_service_fixture import (  # noqa: F401
    DEFAULT_TOKEN,
    UPLOAD_PATH,
    fake_service,
    fake_service_factory,
    refusing_service,
)
from sync_fixtures import (
    NOT_LINKED,
    STATUS_TIME,
    Game,
    export_hash,
    lua_file,
    upload_messages,
    upload_state,
)

EXPORT = 'TV1:{"chars":["Anna"],"note":"a \\"quoted\\" word"}\nline two é'


@pytest.fixture
def game(tmp_path):
    g = Game(tmp_path / "World of Warcraft")
    g.write(g.account_file(), lua_file(EXPORT))
    return g


def sync(tolvane, game, base, *extra):
    return tolvane.run("--root", game.root_arg, *extra, "--sync-once",
                       env={"TOLVANE_API_BASE": base})


def pair_and_sync(tolvane, game, service):
    return sync(tolvane, game, service.url, "--pair", "ABCD-EFGH")


def test_a_new_export_is_sent_once_with_the_token(tolvane, game, fake_service):
    fake_service.answer(UPLOAD_PATH, body={"status": "queued"})
    first = pair_and_sync(tolvane, game, fake_service)

    [request] = fake_service.requests_to(UPLOAD_PATH)
    assert request.method == "POST"
    assert request.header("Content-Type") == "text/plain; charset=utf-8"
    assert request.header("Authorization") == "Bearer " + DEFAULT_TOKEN
    assert request.header("User-Agent") == "TolvaneDesktop/0.1.0"
    assert request.body == EXPORT.encode()
    size = len(EXPORT.encode())
    assert upload_messages(first.log_lines) == [
        ("INFO", f"upload: _retail_ sent {size} bytes: queued")]

    key = game.key(game.account_file())
    state = upload_state(first.data_dir)
    assert list(state) == ["sent", "lastAt", "lastResult", "lastOk"]
    assert state["sent"] == {key: export_hash(EXPORT)}
    assert STATUS_TIME.match(state["lastAt"])
    assert state["lastResult"] == "_retail_ queued"
    assert state["lastOk"] is True

    # The same export again: nothing is sent, and the status stays as it was.
    fake_service.clear()
    second = sync(tolvane, game, fake_service.url)
    assert fake_service.requests == []
    assert upload_messages(second.log_lines) == [("INFO", f"upload: {key} unchanged, skipped")]
    assert upload_state(second.data_dir) == state

    # A changed export goes out again.
    game.write(game.account_file(), lua_file(EXPORT + "!"))
    sync(tolvane, game, fake_service.url)
    [request] = fake_service.requests_to(UPLOAD_PATH)
    assert request.text == EXPORT + "!"


# Each row: the service's answer; the line logged; the status text; whether the
# export's hash is stored (so the same export is not sent again).
OUTCOMES = [
    pytest.param(dict(status=200, body=b"", content_type=None),
                 ("INFO", "upload: _retail_ sent {size} bytes: ok"), "_retail_ ok", True,
                 id="200 without body"),
    pytest.param(dict(status=201, body={"status": ""}),
                 ("INFO", "upload: _retail_ sent {size} bytes: "), "_retail_ ", True,
                 id="201 empty status"),
    pytest.param(dict(status=200, body={"status": 5}),
                 ("INFO", "upload: _retail_ sent {size} bytes: ok"), "_retail_ ok", True,
                 id="200 status not text"),
    pytest.param(dict(status=400, body={"error": "Export is malformed."}),
                 ("WARN", "upload: _retail_ HTTP 400: Export is malformed."),
                 "_retail_: Export is malformed.", True, id="400"),
    pytest.param(dict(status=413, body="<html>too big</html>", content_type="text/html"),
                 ("WARN", "upload: _retail_ HTTP 413: Server answered HTTP 413"),
                 "_retail_: Server answered HTTP 413", True, id="413"),
    pytest.param(dict(status=422, body={"error": "Unknown version"}),
                 ("WARN", "upload: _retail_ HTTP 422: Unknown version"),
                 "_retail_: Unknown version", True, id="422"),
    pytest.param(dict(status=500, body={"error": "Try later."}),
                 ("WARN", "upload: _retail_ HTTP 500: Try later."), "_retail_: Try later.",
                 False, id="500"),
    pytest.param(dict(status=404, body={"error": 3}),
                 ("WARN", "upload: _retail_ HTTP 404: Server answered HTTP 404"),
                 "_retail_: Server answered HTTP 404", False, id="404"),
]


@pytest.mark.parametrize("answer, line, status, stored", OUTCOMES)
def test_each_answer_is_logged_recorded_and_remembered(tolvane, game, fake_service, answer,
                                                       line, status, stored):
    fake_service.answer(UPLOAD_PATH, **answer)
    first = pair_and_sync(tolvane, game, fake_service)
    size = len(EXPORT.encode())
    assert upload_messages(first.log_lines) == [(line[0], line[1].format(size=size))]
    state = upload_state(first.data_dir)
    assert state["lastResult"] == status
    assert state["lastOk"] is (answer["status"] < 400)
    key = game.key(game.account_file())
    assert state["sent"] == ({key: export_hash(EXPORT)} if stored else {})

    fake_service.clear()
    second = sync(tolvane, game, fake_service.url)
    sent_again = len(fake_service.requests_to(UPLOAD_PATH))
    assert sent_again == (0 if stored else 1)
    if stored:
        assert upload_messages(second.log_lines) == [("INFO", f"upload: {key} unchanged, skipped")]


def test_a_rejected_token_is_deleted_and_the_export_waits(tolvane, game, fake_service):
    fake_service.answer(UPLOAD_PATH, status=401, body={"error": "Unknown device"})
    first = pair_and_sync(tolvane, game, fake_service)
    assert upload_messages(first.log_lines) == [
        ("WARN", "upload: device token rejected (removed on the site), link again")]
    assert not (first.data_dir / "device.bin").exists()
    state = upload_state(first.data_dir)
    assert state["lastResult"] == "This PC was removed on the site. Link it again."
    assert state["lastOk"] is False and state["sent"] == {}

    fake_service.clear()
    second = sync(tolvane, game, fake_service.url)
    assert fake_service.requests == []
    assert upload_messages(second.log_lines) == [
        ("INFO", "upload: new _retail_ export waiting, this PC is not linked yet")]
    assert upload_state(second.data_dir)["lastResult"] == NOT_LINKED


def test_without_a_link_nothing_is_sent_until_paired(tolvane, game, fake_service):
    first = sync(tolvane, game, fake_service.url)
    assert fake_service.requests == []
    assert upload_messages(first.log_lines) == [
        ("INFO", "upload: new _retail_ export waiting, this PC is not linked yet")]
    state = upload_state(first.data_dir)
    assert (state["sent"], state["lastResult"], state["lastOk"]) == ({}, NOT_LINKED, False)

    pair_and_sync(tolvane, game, fake_service)
    assert len(fake_service.requests_to(UPLOAD_PATH)) == 1


def test_a_network_error_stores_nothing(tolvane, game, fake_service, refusing_service):
    tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": fake_service.url})
    result = sync(tolvane, game, refusing_service.url)
    [(level, message)] = upload_messages(result.log_lines)
    assert level == "WARN" and message.startswith("upload: network error: ")
    state = upload_state(result.data_dir)
    assert state["lastResult"] == "Network error. Will retry on the next change."
    assert state["sent"] == {} and state["lastOk"] is False
    assert (result.data_dir / "device.bin").exists()


def test_a_pass_takes_account_files_only_and_skips_files_without_export(tolvane, tmp_path,
                                                                          fake_service):
    game = Game(tmp_path / "WoW")
    game.write(game.account_file("ACC1"), lua_file("same text"))
    game.write(game.account_file("ACC2"), lua_file("same text"))
    game.write(game.account_file("ACC3"), 'TolvaneDB = { ["lastExport"] = "" }')
    game.write(game.account_file("ACC4"), b'TolvaneDB = { ["lastExport"] = "\\255" }')
    game.write(game.character_file("ACC1"), lua_file("character text"))

    result = pair_and_sync(tolvane, game, fake_service)
    assert [r.text for r in fake_service.requests_to(UPLOAD_PATH)] == ["same text"] * 2
    state = upload_state(result.data_dir)
    assert state["sent"] == {game.key(game.account_file(a)): export_hash("same text")
                             for a in ("ACC1", "ACC2")}
    assert [m for _, m in upload_messages(result.log_lines)] == [
        "upload: _retail_ sent 9 bytes: stored"] * 2
