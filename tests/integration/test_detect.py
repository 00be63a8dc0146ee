"""Installation detection under Wine: --detect-json reports built from the
override, the registry, product.db and the drive folders."""
import os
import random

import pytest

from detect_fixtures import (BLIZZARD_KEYS, FIXED_MODIFIED_UTC, NO_INSTALL, UNINSTALL_KEYS,
                             RegistryFixture, empty_program_data, game_root, make_file, pretty,
                             read_report)
from harness import winpath

PRODUCT_DB_LIMIT = 33_554_432
NOISE_SEED = 20_240_701


@pytest.fixture
def registry(wine_prefix):
    fixture = RegistryFixture(wine_prefix)
    yield fixture
    fixture.remove()


@pytest.fixture
def drives(wine_prefix):
    mapped = []

    def map_drive(letter, path):
        path.mkdir(parents=True, exist_ok=True)
        wine_prefix.map_drive(letter, path)
        mapped.append(letter)

    yield map_drive
    for letter in mapped:
        wine_prefix.unmap_drive(letter)


def detect(tolvane, tmp_path, *args, win_env=None):
    report = tmp_path / "report.json"
    variables = empty_program_data(tmp_path)
    variables.update(win_env or {})
    result = tolvane.run("--detect-json", winpath(report), *args, win_env=variables)
    assert result.returncode == 0, result.stderr
    return report, result


def detect_messages(result):
    return [m for m in result.messages() if m.startswith("detect:")]


def installs_of(report):
    return [(i["root"], i["sources"]) for i in read_report(report)["installs"]]


def test_nothing_found_gives_the_seven_line_report(tolvane, tmp_path):
    report, result = detect(tolvane, tmp_path)
    assert report.read_bytes() == (
        '{\n  "installs": [],\n  "overridePath": null,\n  "notes": [\n    "'
        + NO_INSTALL + '"\n  ]\n}').encode()
    assert detect_messages(result) == ["detect: 0 install(s)", "detect: " + NO_INSTALL]
    assert "detect: " + NO_INSTALL in result.messages("WARN")


def test_root_option_reports_the_override_alone(tolvane, tmp_path, registry):
    game = tmp_path / "Game"
    retail = game / "_retail_"
    make_file(retail / "Interface/AddOns/Tolvane/Tolvane.toc", b"## Title: T\r\n## Version: 1.4.2\r\n")
    accounts = retail / "WTF/Account"
    acc1 = make_file(accounts / "ACC1/SavedVariables/Tolvane.lua", b"x = 1\n")
    anna = make_file(accounts / "ACC1/North/Anna/SavedVariables/Tolvane.lua", b"y=2")
    (accounts / "zed").mkdir()
    # A link to a file counts as that file; a broken link as no file.
    real = make_file(tmp_path / "elsewhere/real.lua", b"linked!")
    linked = accounts / "\u00c4cc/SavedVariables/Tolvane.lua"
    linked.parent.mkdir(parents=True)
    os.symlink(real, linked)
    broken = accounts / "Broken/SavedVariables/Tolvane.lua"
    broken.parent.mkdir(parents=True)
    os.symlink(tmp_path / "gone.lua", broken)
    (game / "_classic_/Interface").mkdir(parents=True)
    (game / "_classic_era_/Logs").mkdir(parents=True)
    # Never looked at with --root.
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane root test", DisplayName="World of Warcraft",
                    InstallLocation=winpath(game_root(tmp_path / "Other")))
    registry.apply()

    typed = winpath(game).replace("\\", "/") + "/"
    report, result = detect(tolvane, tmp_path, "--root", typed)

    root = winpath(game)

    def sv(path, account, character, size):
        # The link's own path, not its target's (winpath would resolve the link).
        return {"account": account, "character": character,
                "path": winpath(path.parent) + "\\" + path.name, "size": size,
                "modified": FIXED_MODIFIED_UTC}

    expected = {
        "installs": [{
            "root": root,
            "sources": ["manual override"],
            "flavors": [{
                "folder": "_retail_", "label": "Retail", "path": root + "\\_retail_",
                "addonInstalled": True, "addonVersion": "1.4.2",
                "accounts": ["ACC1", "Broken", "zed", "\u00c4cc"],
                "savedVariables": [sv(acc1, "ACC1", None, 6), sv(linked, "\u00c4cc", None, 7)],
                "characterSavedVariables": [sv(anna, "ACC1", "Anna - North", 3)],
            }, {
                "folder": "_classic_", "label": "Classic", "path": root + "\\_classic_",
                "addonInstalled": False, "addonVersion": None,
                "accounts": [], "savedVariables": [], "characterSavedVariables": [],
            }],
        }],
        "overridePath": typed,
        "notes": [],
    }
    assert report.read_text(encoding="utf-8") == pretty(expected)
    assert detect_messages(result) == [
        "detect: 1 install(s) (override only)",
        f"detect: install {root} via manual override",
        "detect:  _retail_ addon=1.4.2 accounts=[ACC1, Broken, zed, \u00c4cc] accountSV=2 characterSV=1",
        f"detect:    {winpath(acc1)} (6 bytes)",
        f"detect:    {winpath(linked.parent)}\\Tolvane.lua (7 bytes)",
        "detect:  _classic_ addon=missing accounts=[] accountSV=0 characterSV=0",
    ]


def test_root_option_without_game_folders_gives_both_notes(tolvane, tmp_path):
    (tmp_path / "Empty").mkdir()
    typed = '"' + winpath(tmp_path / "Empty") + '\\"'
    report, result = detect(tolvane, tmp_path, "--root", typed)
    note = "Override path has no WoW game folders: " + winpath(tmp_path / "Empty")
    assert read_report(report) == {"installs": [], "overridePath": typed,
                                   "notes": [note, NO_INSTALL]}
    assert result.messages("WARN") == ["detect: " + note, "detect: " + NO_INSTALL]


def test_registry_sources_merge_with_the_override(tolvane, tmp_path, registry):
    a = game_root(tmp_path / "A")
    b = game_root(tmp_path / "B", "_classic_")
    unused = [game_root(tmp_path / name) for name in ("C", "D", "E", "F")]
    registry.subkey(UNINSTALL_KEYS[0], "Tolvane u1", DisplayName="World of Warcraft Public Test",
                    InstallLocation=winpath(a))
    # The same root in other letter case and with a trailing separator: one label.
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane u2", DisplayName="World of Warcraft",
                    InstallLocation=winpath(a).upper() + "\\")
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane u3", DisplayName="world of warcraft",
                    InstallLocation=winpath(unused[0]))
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane u4", DisplayName="World of Warcraft")
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane u5", InstallLocation=winpath(unused[1]))
    # An expandable value is used as written, so the reference finds nothing.
    registry.subkey(UNINSTALL_KEYS[1], "Tolvane u6", DisplayName="World of Warcraft",
                    InstallLocation=(2, "%TOLVANE_GAME%"))
    registry.subkey(BLIZZARD_KEYS[0], "World of Warcraft Classic",
                    InstallPath=winpath(b / "_classic_"))
    registry.subkey(BLIZZARD_KEYS[1], "Classic World of Warcraft", InstallPath=winpath(unused[3]))
    registry.subkey(BLIZZARD_KEYS[1], "World of Warcraft", InstallPath=winpath(b) + "\\\\")
    registry.apply()
    override = '"' + winpath(a / "_retail_").replace("\\", "/") + '/"'
    tolvane.write_config({"overridePath": override})

    report, result = detect(tolvane, tmp_path, win_env={"TOLVANE_GAME": winpath(unused[2])})

    assert installs_of(report) == [
        (winpath(a), ["manual override", "Battle.net (uninstall registry)"]),
        (winpath(b), ["Battle.net (Blizzard registry)"]),
    ]
    data = read_report(report)
    assert data["overridePath"] == override
    assert data["notes"] == []
    assert detect_messages(result)[0] == "detect: 2 install(s)"


@pytest.mark.parametrize("size, found", [(4096, True), (PRODUCT_DB_LIMIT, True),
                                         (PRODUCT_DB_LIMIT + 1, False)])
def test_product_db_names_a_game_folder(tolvane, tmp_path, size, found):
    game = game_root(tmp_path / "Game")
    missing = tmp_path / "Missing"
    runs = (b"\x00World of Warcraft " + winpath(missing).encode() + b"\x00"
            + b"\x01wow World of Warcraft at " + winpath(game).replace("\\", "/").encode()
            + b"/#@x\x02")
    # Seeded, so that a failure comes back the same way.
    data = bytearray(random.Random(NOISE_SEED).randbytes(size))
    for i in range(0, size, 61):  # control bytes keep the noise from naming the game
        data[i] = 0
    data[size - len(runs):] = runs
    program_data = tmp_path / "pd"
    (program_data / "Battle.net/Agent").mkdir(parents=True)
    (program_data / "Battle.net/Agent/product.db").write_bytes(bytes(data))

    report, _ = detect(tolvane, tmp_path, win_env={"ProgramData": winpath(program_data)})

    expected = [(winpath(game), ["Battle.net (product.db)"])] if found else []
    assert installs_of(report) == expected


def test_drive_scan_tries_the_common_folders_of_each_drive(tolvane, tmp_path, drives):
    d = tmp_path / "d"
    drives("d", d)
    drives("e", tmp_path / "e")
    drives("f", tmp_path / "f")
    game_root(d / "Games/World of Warcraft", "_classic_")
    game_root(d / "World of Warcraft")
    (d / "Blizzard/World of Warcraft").mkdir(parents=True)  # no flavour folder
    game_root(tmp_path / "e/World of Warcraft")
    game_root(tmp_path / "f/Program Files/World of Warcraft")
    # "E:\" and "f" name drives; " d" and "D:/" do not.
    tolvane.write_config({"skipDrives": ["E:\\", " d", "D:/", "f"]})

    report, result = detect(tolvane, tmp_path)

    assert installs_of(report) == [
        ("D:\\World of Warcraft", ["default path"]),
        ("D:\\Games\\World of Warcraft", ["default path"]),
    ]
    flavors = [f["folder"] for i in read_report(report)["installs"] for f in i["flavors"]]
    assert flavors == ["_retail_", "_classic_"]
    assert "detect: install D:\\World of Warcraft via default path" in result.messages("INFO")
