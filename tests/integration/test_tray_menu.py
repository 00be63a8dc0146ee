"""The tray icon of the tray run and its menu, clicked with xdotool in the window
Wine shows for tray icons when no tray host runs; menu rows and tooltip are read
off the screen with OCR."""
from desktop_fixture import TrayMenu, assert_reads, reads_as  # noqa: F401
from fake_service_fixture import REDEEM_PATH, fake_service, fake_service_factory  # noqa: F401
from page_fixture import ALL_DRIVES, start_tray_run, tray_page, wait_for  # noqa: F401
from sync_fixtures import NOT_LINKED, Game, lua_file, upload_state

ITEMS = ["Show Tolvane", "Open dashboard", "Quit"]


def test_status_line_and_tooltip_start_empty_and_follow_each_upload(tolvane, wine_prefix, tmp_path):
    game = Game(tmp_path / "game")
    (game.account_dir / "ACC1" / "SavedVariables").mkdir(parents=True)
    running = start_tray_run(tolvane, wine_prefix, tmp_path, {
        "overridePath": game.root_arg, "skipDrives": ALL_DRIVES}).running
    try:
        menu = TrayMenu(wine_prefix, tmp_path)
        assert_reads(menu.tooltip_lines("first-tooltip"), ["Tolvane", "Last upload: none yet"])
        assert_reads(menu.lines("first"), ["Last upload: none yet", *ITEMS])

        # The game writes an export: the watcher uploads it (to no one: this PC
        # is not linked), and the result becomes the status line.
        Game.write(game.account_file("ACC1"), lua_file("an export"))
        state = wait_for(lambda: (upload_state(tolvane.data_dir) or {}).get("lastAt") and
                         upload_state(tolvane.data_dir), timeout=30, what="the upload result")
        assert state["lastResult"] == NOT_LINKED
        status = f"Last upload {state['lastAt']}: {NOT_LINKED}"
        assert_reads(menu.lines("after-upload"), [status, *ITEMS])
        tooltip = menu.tooltip_lines("after-upload-tooltip")
        assert_reads([tooltip[0], " ".join(tooltip[1:])], ["Tolvane", status])
    finally:
        running.kill()


def test_show_brings_the_window_back_after_a_close_and_quit_ends_the_run(tray_page,
                                                                         wine_prefix, tmp_path):
    app = tray_page.start(config={"skipDrives": ALL_DRIVES})
    menu = TrayMenu(wine_prefix, tmp_path)
    first = app.record.addresses()[0]

    # Shown already: the window is brought forward, not started again. The menu
    # command and the page's commands take turns on the program's loop, so the
    # page's answer shows that the click has been handled.
    menu.choose("Show Tolvane")
    app.answer_from_program()
    assert app.record.addresses() == [first]

    # Closing the window only hides it: the program stays in the tray, and Show
    # starts the window again on the same page. The program takes the page's
    # going as a close only after a grace for reloads; until then Show merely
    # brings forward, so it is chosen again until the window comes back.
    app.page.close_page()

    def shown_again():
        menu.choose("Show Tolvane")
        try:
            return app.record.wait_for(2, timeout=10)
        except AssertionError:
            return None

    address = wait_for(shown_again, timeout=120, what="the window's start by Show")
    assert address == first
    assert app.running.running()
    app.page.open(address)
    app.wait_until_loaded()
    assert app.page.text("#upl") == "Last upload: none yet"

    menu.choose("Quit")
    result = app.running.wait(timeout=30)
    assert result.returncode == 0
    # Neither the first Show nor the close started a window of its own.
    assert app.record.addresses() == [first, first]


def test_the_shells_own_lines_reach_the_log(tray_page, wine_prefix, tmp_path, fake_service):
    # Quitting while a link request is still out leaves a blocking job behind,
    # which the shell reports as it stops.
    fake_service.answer(REDEEM_PATH, 200, {"token": "tvd1_late"}, delay=45)
    app = tray_page.start(config={"skipDrives": ALL_DRIVES},
                          api_base=fake_service.url)
    app.page.fill("#code", "abcd-efgh")
    app.page.click("#link")
    wait_for(lambda: fake_service.requests_to(REDEEM_PATH), what="the link request")

    TrayMenu(wine_prefix, tmp_path).choose("Quit")
    assert app.running.wait(timeout=60).returncode == 0
    shell_lines = [m for m in app.tolvane.messages("INFO") if m.startswith("shell:")]
    assert len(shell_lines) == 1, shell_lines
    assert shell_lines[0].startswith("shell: task runtime stopped; "), shell_lines
    assert shell_lines[0].endswith(" 1 blocking jobs left behind"), shell_lines
