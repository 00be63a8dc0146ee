"""Background upload passes of the tray run (start-up, "Upload now", pairing)
against the fake service: they take turns and never pile up."""
import threading

from fake_service_fixture import UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401
from page_fixture import ALL_DRIVES, tray_page, wait_for  # noqa: F401
from sync_fixtures import Game, lua_file, upload_messages

ACCOUNTS = ("ACC1", "ACC2")


def linked_tray(tray_page, tolvane, fake_service, game):
    paired = tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": fake_service.url})
    assert paired.returncode == 0
    return tray_page.start(
        config={"overridePath": game.root_arg, "skipDrives": ALL_DRIVES},
        api_base=fake_service.url)


def invoke_all(page, calls):
    """Invokes the (command, args) pairs at once; their answers, in order."""
    script = ",".join(f"window.__BRIDGE__.invoke({command!r}, {args or {}})"
                      for command, args in calls)
    return page.eval(f"Promise.all([{script}])")


def sent_lines(tolvane):
    """The log's lines for uploads that reached the service (stored or refused)."""
    return [m for _, m in upload_messages(tolvane.log_lines())
            if m.startswith("upload: _retail_ sent ") or m.startswith("upload: _retail_ HTTP ")]


def skipped_lines(tolvane):
    return [m for _, m in upload_messages(tolvane.log_lines()) if m.endswith(" unchanged, skipped")]


def wait_until_sent(fake_service, tolvane, count):
    """Until count uploads have been answered and their results logged; on a
    timeout, says what came."""
    def answered():
        requests = fake_service.requests_to(UPLOAD_PATH)
        return (len(requests) >= count and all(r.answered_at for r in requests) and
                len(sent_lines(tolvane)) >= count)
    try:
        wait_for(answered, timeout=90)
    except AssertionError:
        raise AssertionError(f"{count} uploads did not come: "
                             f"{[r.text for r in fake_service.requests_to(UPLOAD_PATH)]}, "
                             f"{upload_messages(tolvane.log_lines())}") from None


def wait_until_idle(app, tolvane):
    """Until the passes have run out: passes take turns, so a last "Upload now"
    whose files are all unchanged and skipped has run after any pass that was
    still waiting, and every upload those made is in."""
    before = len(skipped_lines(tolvane))
    assert app.page.eval("window.__BRIDGE__.invoke('sync_now')") is None
    wait_for(lambda: len(skipped_lines(tolvane)) >= before + len(ACCOUNTS), timeout=90,
             what=lambda: f"a last pass that skips every file ({upload_messages(tolvane.log_lines())})")


def assert_one_at_a_time(requests):
    spans = sorted((r.received_at, r.answered_at) for r in requests)
    for (_, answered), (received, _) in zip(spans, spans[1:]):
        assert answered is not None and received >= answered, spans


def test_many_upload_now_calls_give_one_more_pass_not_one_each(tray_page, tolvane, tmp_path,
                                                               fake_service):
    game = Game(tmp_path / "game")
    for account in ACCOUNTS:
        Game.write(game.account_file(account), lua_file("export of " + account))
    # The start-up pass's first request waits at a gate until every press has
    # landed while it runs; the start-up pass is refused, the next one stored.
    gate = threading.Event()
    fake_service.answer(UPLOAD_PATH, 503, {"error": "Busy"}, hold=gate, once=True)
    fake_service.answer(UPLOAD_PATH, 503, {"error": "Busy"}, once=True)
    fake_service.answer(UPLOAD_PATH, 200, {"status": "stored"}, delay=0.5)
    app = linked_tray(tray_page, tolvane, fake_service, game)

    try:
        wait_for(lambda: fake_service.requests_to(UPLOAD_PATH), what="the start-up pass")
        assert invoke_all(app.page, [("sync_now", None)] * 40) == [None] * 40
        first = fake_service.requests_to(UPLOAD_PATH)
        assert len(first) == 1 and first[0].answered_at is None
    finally:
        gate.set()

    # The start-up pass and one more, each over both files (refused, then stored).
    wait_until_sent(fake_service, tolvane, 4)
    wait_until_idle(app, tolvane)
    requests = fake_service.requests_to(UPLOAD_PATH)
    assert sorted(r.text for r in requests) == sorted(
        ["export of " + account for account in ACCOUNTS] * 2)
    assert_one_at_a_time(requests)
    # A third pass would have found everything stored and skipped it, as the last did.
    assert len(skipped_lines(tolvane)) == len(ACCOUNTS), upload_messages(tolvane.log_lines())


def test_passes_beside_each_other_and_the_watcher_send_each_export_once(
        tray_page, tolvane, tmp_path, fake_service):
    game = Game(tmp_path / "game")
    for account in ACCOUNTS:
        Game.write(game.account_file(account), lua_file("first of " + account))
    fake_service.answer(UPLOAD_PATH, 200, {"status": "stored"}, delay=0.5)
    app = linked_tray(tray_page, tolvane, fake_service, game)
    both_pairing = [("sync_now", None), ("sync_now", None),
                    ("pair_device", {"code": "ABCD-EFGH"})]
    assert invoke_all(app.page, both_pairing)[:2] == [None, None]
    # The first exports are read before they are replaced: a file the passes
    # have not reached yet would otherwise go out with its second export only.
    wait_until_sent(fake_service, tolvane, len(ACCOUNTS))

    # New exports: the watcher sees them while "Upload now" and a pairing start
    # passes of their own.
    for account in ACCOUNTS:
        Game.write(game.account_file(account), lua_file("second of " + account))
    invoke_all(app.page, both_pairing)
    expected = sorted(f"{which} of {account}" for which in ("first", "second")
                      for account in ACCOUNTS)
    wait_until_sent(fake_service, tolvane, len(expected))
    wait_until_idle(app, tolvane)
    requests = fake_service.requests_to(UPLOAD_PATH)
    assert sorted(r.text for r in requests) == expected
    assert_one_at_a_time(requests)
