"""The page of the tray run in a real browser: what it shows of the program
and what its buttons make the program do, against the fake service and a game
folder on drive D:."""

import pytest

from harness import winpath
from fake_service_fixture import REDEEM_PATH, UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401,E501
from page_fixture import ALL_DRIVES_BUT_D, tray_page, wait_for  # noqa: F401
from sync_fixtures import Game, lua_file, upload_state

# Texts a program could hand the page that markup would swallow or misread.
TRICKY = '<i>&amp;"x"\'y'


@pytest.fixture
def game(tmp_path, wine_prefix):
    """D:\\World of Warcraft with Retail: the addon, account A&B with an export,
    and one character file."""
    drive = tmp_path / "drive_d"
    game = Game(drive / "World of Warcraft")
    (game.flavour_dir / "Interface" / "AddOns" / "Tolvane" / "Tolvane.toc").write_text(
        f"## Title: Tolvane\n## Version: 2.1 {TRICKY}\n")
    Game.write(game.account_file("A&B"), lua_file("export one"))
    Game.write(game.character_file("A&B", "Realm", "Anna"), lua_file("character export"))
    wine_prefix.map_drive("d", drive)
    yield game
    wine_prefix.unmap_drive("d")


def base_config(**changes):
    config = {"overridePath": None, "skipDrives": ALL_DRIVES_BUT_D, "startWithWindows": False}
    config.update(changes)
    return config


def test_report_renders_every_text_literally(tray_page, game):
    app = tray_page.start(config=base_config(overridePath=f"Z:\\nowhere\\{TRICKY}"))
    page = app.page

    install = page.eval("""(() => {
        const box = document.querySelector('#out div.install');
        const flavor = box.querySelector('div.flavor');
        return {
          notes: [...document.querySelectorAll('#out > p.muted')].map(p => p.textContent),
          root: box.querySelector(':scope > b').textContent,
          found: box.querySelector(':scope > span.muted').textContent,
          label: flavor.querySelector(':scope > b').textContent,
          summary: flavor.querySelector(':scope > span.muted').textContent,
          files: [...flavor.querySelectorAll(':scope > div')].map(d => d.textContent),
          // Markup that slipped through unescaped would add elements.
          italics: document.querySelectorAll('#out i').length,
          override: document.getElementById('override').value,
        };
    })()""")
    assert install["notes"] == [f"Override path has no WoW game folders: Z:\\nowhere\\{TRICKY}"]
    assert install["root"] == "D:\\World of Warcraft"
    assert install["found"] == "(found via default path)"
    assert install["label"] == "Retail"
    assert install["summary"] == f"_retail_ · Tolvane 2.1 {TRICKY} · accounts: A&B"
    size = game.account_file("A&B").stat().st_size
    account_line = install["files"][0]
    assert account_line.startswith(
        f"D:\\World of Warcraft\\_retail_\\WTF\\Account\\A&B\\SavedVariables\\Tolvane.lua "
        f"{size} bytes · "), account_line
    assert install["files"][1:] == ["1 character file(s)"]
    assert install["italics"] == 0
    assert install["override"] == f"Z:\\nowhere\\{TRICKY}"
    assert page.text("#log") == winlog_path(app)
    assert page.page_errors() == []


def winlog_path(app):
    return "Z:" + str(app.tolvane.log_path).replace("/", "\\")


def override_lines(tolvane):
    return [m for m in tolvane.messages() if m.startswith("config: override path = ")]


def test_wrong_folder_shows_the_error_and_saves_nothing(tray_page, game, tmp_path):
    config = base_config()
    app = tray_page.start(config=config)
    page = app.page
    wrong = tmp_path / "not a game"
    wrong.mkdir()

    page.fill("#override", "  " + winpath(wrong) + " ")
    page.click("#save")

    page.wait_text("#msg", "No WoW game folders (_retail_, _classic_, _classic_era_, "
                           f"_anniversary_, _forever_) found at {winpath(wrong)}")
    assert tray_page.read_config() == config
    assert override_lines(app.tolvane) == []
    # The report stays as it was: the game on D: is still shown.
    assert page.eval("document.querySelectorAll('#out div.install').length") == 1


def test_folder_override_is_set_cleared_and_rescanned(tray_page, game):
    app = tray_page.start(config=base_config())
    page = app.page
    root = winpath(game.root)

    page.fill("#override", f" {root} ")
    page.click("#save")
    # The same game twice: through the override's path and through drive D:.
    page.wait("document.querySelectorAll('#out div.install').length === 2")
    assert page.text("#out div.install > span.muted") == "(found via manual override)"
    assert page.text("#msg") == ""
    assert page.eval("document.getElementById('override').value") == root
    assert tray_page.read_config()["overridePath"] == root
    assert override_lines(app.tolvane)[-1] == \
        "config: override path = Some(\"" + root.replace("\\", "\\\\") + "\")"

    page.click("#clear")
    page.wait("document.querySelectorAll('#out div.install').length === 1")
    assert page.text("#out div.install > span.muted") == "(found via default path)"
    assert page.eval("document.getElementById('override').value") == ""
    assert tray_page.read_config()["overridePath"] is None
    assert override_lines(app.tolvane)[-1] == "config: override path = None"

    # A flavour that appears later shows after Re-scan, and only then.
    (game.root / "_classic_" / "Interface").mkdir(parents=True)
    assert page.eval("document.querySelectorAll('#out div.flavor').length") == 1
    page.click("#rescan")
    page.wait("document.querySelectorAll('#out div.flavor').length === 2")
    assert page.page_errors() == []


def test_link_shows_a_refused_code_then_links_and_uploads(tray_page, game, fake_service):
    app = tray_page.start(config=base_config(), api_base=fake_service.url)
    page = app.page
    page.wait_text("#pairst", "Not linked")

    page.fill("#code", "AB-12")
    page.click("#link")
    page.wait_text("#pairmsg", "Codes look like ABCD-EFGH. Get one on your Tolvane dashboard.")
    assert page.eval("document.getElementById('code').value") == "AB-12"
    assert page.eval("document.getElementById('link').disabled") is False
    assert fake_service.requests_to(REDEEM_PATH) == []

    # The input takes at most 12 characters.
    page.fill("#code", "abcd-efgh-toolong")
    assert page.eval("document.getElementById('code').value") == "abcd-efgh-to"
    page.fill("#code", "abcd-efgh")
    page.click("#link")
    page.wait_text("#pairst", "Linked")
    assert page.text("#pairmsg") == ""
    assert page.eval("document.getElementById('code').value") == ""
    assert page.eval("[document.getElementById('pairform').hidden, "
                     "document.getElementById('pairon').hidden]") == [True, False]
    assert fake_service.requests_to(REDEEM_PATH)[0].json()["code"] == "ABCDEFGH"

    # Linking starts an upload pass; its result reaches the page as an event.
    wait_for(lambda: fake_service.requests_to(UPLOAD_PATH), what="the upload")
    assert fake_service.requests_to(UPLOAD_PATH)[0].text == "export one"
    page.wait("/^Last upload .+: _retail_ stored$/.test("
              "document.getElementById('upl').textContent)")
    assert page.eval("document.getElementById('upl').className") == "muted"
    assert page.page_errors() == []


def linked_start(tray_page, tolvane, fake_service, **start):
    """A tray run on a PC linked beforehand, whose first upload pass is done."""
    paired = tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": fake_service.url})
    assert paired.returncode == 0
    assert (tolvane.data_dir / "device.bin").exists()
    app = tray_page.start(config=base_config(), api_base=fake_service.url, **start)
    app.page.wait_text("#pairst", "Linked")
    wait_for(lambda: fake_service.requests_to(UPLOAD_PATH), what="the first upload pass")
    app.page.wait("/^Last upload .+: _retail_ stored$/.test("
                  "document.getElementById('upl').textContent)")
    return app


def test_upload_now_sends_the_new_export_and_shows_the_result(tray_page, tolvane, game,
                                                               fake_service):
    app = linked_start(tray_page, tolvane, fake_service)
    page = app.page
    Game.write(game.account_file("A&B"), lua_file("export two"))
    fake_service.answer(UPLOAD_PATH, 200, {"status": "queued"})

    page.click("#sync")

    page.wait("/^Last upload .+: _retail_ queued$/.test("
              "document.getElementById('upl').textContent)")
    assert [r.text for r in fake_service.requests_to(UPLOAD_PATH)] == ["export one", "export two"]
    state = upload_state(tolvane.data_dir)
    assert page.text("#upl") == f"Last upload {state['lastAt']}: {state['lastResult']}"

    # A refusal shows in the error colour.
    Game.write(game.account_file("A&B"), lua_file("export three"))
    fake_service.answer(UPLOAD_PATH, 422, {"error": "Export too old"})
    page.click("#sync")
    page.wait("document.getElementById('upl').textContent.endsWith(': _retail_: Export too old')")
    assert page.eval("document.getElementById('upl').className") == "err"
    assert page.page_errors() == []


def test_unlink_asks_first_and_declining_sends_nothing(tray_page, tolvane, game, fake_service):
    app = linked_start(tray_page, tolvane, fake_service)
    page = app.page
    token = tolvane.data_dir / "device.bin"

    page.answer_dialogs(accept=False)
    page.click("#unlink")
    wait_for(page.dialog_messages, what="the confirmation")
    assert page.dialog_messages() == [
        "Unlink this PC? To revoke it fully, also press Remove on your dashboard."]
    # An answer that the program gives only after whatever the page asked of it before.
    app.answer_from_program()
    assert token.exists()
    assert page.text("#pairst") == "Linked"
    assert "pair: unlinked on this PC" not in tolvane.messages()

    page.answer_dialogs(accept=True)
    page.click("#unlink")
    page.wait_text("#pairst", "Not linked")
    assert not token.exists()
    assert "pair: unlinked on this PC" in tolvane.messages()
    assert page.eval("[document.getElementById('pairform').hidden, "
                     "document.getElementById('pairon').hidden]") == [False, True]
    assert page.page_errors() == []
