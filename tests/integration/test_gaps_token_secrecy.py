"""The device token is a credential: it goes to the service as a bearer token
and nowhere else. Not into the log (which users attach to bug reports), not on
standard error, not into any answer or event the page gets."""

import pytest

from fake_service_fixture import REDEEM_PATH, UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401,E501
from harness import wait_for
from sync_fixtures import Game, lua_file
from page_fixture import ALL_DRIVES
from tray_bridge import start_tray_with_bridge

TOKEN = "tvd1_secret-7f3a9c1e5b20d4"
SECRET = TOKEN[len("tvd1_"):]


def uploaded(service, export):
    return any(r.text == export for r in service.requests_to(UPLOAD_PATH))


@pytest.mark.long
def test_the_token_never_shows_in_the_log_stderr_or_page_answers(tolvane, wine_prefix, tmp_path,
                                                                 fake_service):
    fake_service.answer(REDEEM_PATH, body={"token": TOKEN})
    api = {"TOLVANE_API_BASE": fake_service.url}
    game = Game(tmp_path / "World of Warcraft")
    account_file = game.account_file()
    game.write(account_file, lua_file("first export"))

    # Headless: pairing and an upload pass.
    headless = tolvane.run("--root", game.root_arg, "--pair", "abcd-efgh", "--sync-once", env=api)
    assert uploaded(fake_service, "first export")

    # Tray run: every command the page has, with an upload, a 401, a new link
    # and an unlink in between.
    app = start_tray_with_bridge(tolvane, wine_prefix, tmp_path, api_base=fake_service.url,
                                 config={"overridePath": game.root_arg, "skipDrives": ALL_DRIVES})
    events = app.listen("upload-status")
    answers = []

    def invoke(command, args=None):
        answer = app.host.invoke(command, args)
        assert answer["ok"], (command, answer)
        answers.append(answer)
        return answer["value"]

    def upload_and_wait(export):
        game.write(account_file, lua_file(export))
        invoke("sync_now")
        wait_for(lambda: uploaded(fake_service, export), timeout=60,
                 what=f"the upload of {export!r}")

    for command in ("pair_status", "upload_status", "detect_installs", "log_path"):
        invoke(command)
    invoke("set_override_path", {"path": game.root_arg})
    upload_and_wait("second export")

    fake_service.answer(UPLOAD_PATH, status=401, body={"error": "Unknown device"})
    upload_and_wait("third export")
    wait_for(lambda: not (tolvane.data_dir / "device.bin").exists(), timeout=60,
             what="the token's removal")

    fake_service.answer(UPLOAD_PATH, body={"status": "stored"})
    assert invoke("pair_device", {"code": "ABCD-EFGH"})["linked"] is True
    wait_for(lambda: len([r for r in fake_service.requests_to(UPLOAD_PATH)
                          if r.text == "third export"]) == 2, timeout=60,
             what="the upload after linking")
    assert invoke("unpair")["linked"] is False
    for command in ("pair_status", "upload_status"):
        invoke(command)
    wait_for(lambda: len(events.messages()) >= 3, timeout=60, what="the upload-status events")
    app.close()
    tray = app.running.wait(30)

    # The token did travel, to the service and only as the credential.
    uploads = fake_service.requests_to(UPLOAD_PATH)
    assert uploads and all(r.header("Authorization") == "Bearer " + TOKEN for r in uploads)

    places = {
        "log": "\n".join(tolvane.log_lines()),
        "headless stderr": headless.stderr,
        "headless stdout": headless.stdout,
        "tray stderr": tray.stderr,
        "tray stdout": tray.stdout,
        "page answers": repr(answers),
        "page events": events.text(),
    }
    for place, text in places.items():
        assert SECRET not in text, f"the device token shows in the {place}"
