"""Choosing another game folder on the page moves the watch there: the new
folder's changes are uploaded, the old folder's no longer are."""

from fake_service_fixture import UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401
from harness import wait_for
from sync_fixtures import Game, lua_file
from page_fixture import ALL_DRIVES
from tray_bridge import start_tray_with_bridge



def test_after_set_override_path_only_the_new_folder_is_watched(tolvane, wine_prefix, tmp_path,
                                                                fake_service):
    old = Game(tmp_path / "old" / "World of Warcraft")
    new = Game(tmp_path / "new" / "World of Warcraft")
    old.write(old.account_file(), lua_file("old 1"))
    new.write(new.account_file(), lua_file("new 1"))
    assert tolvane.run("--pair", "ABCD-EFGH",
                       env={"TOLVANE_API_BASE": fake_service.url}).returncode == 0

    def sent():
        return [r.text for r in fake_service.requests_to(UPLOAD_PATH)]

    def wait_sent(export):
        wait_for(lambda: export in sent(), timeout=60, what=f"the upload of {export!r}")

    app = start_tray_with_bridge(tolvane, wine_prefix, tmp_path, api_base=fake_service.url,
                                 config={"overridePath": old.root_arg, "skipDrives": ALL_DRIVES})
    tolvane.wait_for_log("^watch: watching " + old.key(old.account_dir).replace("\\", "\\\\"))
    wait_sent("old 1")

    answer = app.host.invoke("set_override_path", {"path": new.root_arg})
    assert answer["ok"], answer
    wait_sent("new 1")

    # The old file changes first: were it still watched, its upload would come
    # about when the new file's second one does, and well before the third,
    # which is written only once the second has gone out.
    old.write(old.account_file(), lua_file("old 2"))
    new.write(new.account_file(), lua_file("new 2"))
    wait_sent("new 2")
    new.write(new.account_file(), lua_file("new 3"))
    wait_sent("new 3")

    assert sent() == ["old 1", "new 1", "new 2", "new 3"]
    changed = [m for m in tolvane.log_lines() if "watch: SavedVariables changed: " in m]
    assert not [m for m in changed if old.key(old.account_file()) in m], changed
