"""The page of the tray run in a real browser: what it shows of the program
and what its buttons make the program do, against the fake service and a game
folder on drive D:."""
import json

import pytest

from fake_service_fixture import REDEEM_PATH, UPLOAD_PATH, fake_service  # noqa: F401
from page_fixture import ALL_DRIVES_BUT_D, tray_page  # noqa: F401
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
