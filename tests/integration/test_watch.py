"""`--watch-seconds`: a changed SavedVariables file is uploaded once it is quiet."""

import time

import pytest

from fake_service_fixture import UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401
from harness import log_time
from sync_fixtures import Game, lua_file, upload_messages


def start_watch(tolvane, game, service, seconds):
    """Pairs and watches in one headless run; returns once the watch is armed."""
    running = tolvane.start("--root", game.root_arg, "--pair", "ABCD-EFGH", "--watch-seconds",
                            str(seconds), env={"TOLVANE_API_BASE": service.url})
    tolvane.wait_for_log(r"^headless: watching for ")
    return running


@pytest.mark.quiet  # it measures the quiet period
def test_a_file_rewritten_several_times_is_uploaded_once_after_it_is_quiet(
        tolvane, tmp_path, fake_service):
    game = Game(tmp_path / "WoW")
    path = game.account_file()
    game.write(path, lua_file("v0"))
    running = start_watch(tolvane, game, fake_service, 8)

    for n in range(1, 5):
        game.write(path, lua_file(f"v{n}"))
        last_write = time.time()
        time.sleep(0.4)
    tolvane.wait_for_log(r"^upload: _retail_ sent ", timeout=10)
    changed = log_time(tolvane.log_lines(), r"^watch: SavedVariables changed: ")
    # After the quiet period (1.5 s), and well before the watch's end (about
    # 6.5 s after the last write), which a file never found quiet would wait for.
    assert 1.4 <= changed - last_write < 6

    result = running.wait(30)
    assert [r.text for r in fake_service.requests_to(UPLOAD_PATH)] == ["v4"]
    size = len(lua_file("v4").encode())
    assert upload_messages(result.log_lines) == [
        ("INFO", f"watch: watching {game.key(game.account_dir)}"),
        ("INFO", f"watch: SavedVariables changed: {game.key(path)} ({size} bytes)"),
        ("INFO", "upload: _retail_ sent 2 bytes: stored"),
        ("INFO", "watch: stopped"),
    ]


def test_a_removed_file_is_reported_and_not_uploaded(tolvane, tmp_path, fake_service):
    game = Game(tmp_path / "WoW")
    path = game.account_file()
    game.write(path, lua_file("v0"))
    running = start_watch(tolvane, game, fake_service, 5)
    path.unlink()
    result = running.wait(30)
    assert ("INFO", f"watch: SavedVariables removed or renamed: {game.key(path)}") in \
        upload_messages(result.log_lines)
    assert fake_service.requests_to(UPLOAD_PATH) == []


def test_a_character_file_in_a_new_folder_is_watched_and_uploaded(tolvane, tmp_path,
                                                                   fake_service):
    game = Game(tmp_path / "WoW")
    (game.account_dir / "ACC1" / "SavedVariables").mkdir(parents=True)
    running = start_watch(tolvane, game, fake_service, 6)
    path = game.character_file("ACC1", "Silvermoon", "Anna")
    game.write(path, lua_file("from Anna"))
    result = running.wait(30)
    assert [r.text for r in fake_service.requests_to(UPLOAD_PATH)] == ["from Anna"]
    assert ("INFO", f"watch: SavedVariables changed: {game.key(path)} "
                    f"({len(lua_file('from Anna').encode())} bytes)") in \
        upload_messages(result.log_lines)


def test_nothing_to_watch_without_account_folders(tolvane, tmp_path, fake_service):
    root = tmp_path / "WoW"
    (root / "_retail_" / "Interface").mkdir(parents=True)
    result = tolvane.run("--root", Game.key(None, root), "--watch-seconds", "1")
    lines = upload_messages(result.log_lines)
    assert lines == [("INFO", "watch: nothing to watch")]
    assert "headless: watching for 1s" in result.messages("INFO")
