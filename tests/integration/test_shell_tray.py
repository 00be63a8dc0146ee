"""The desktop shell's tray icon and its menu, clicked with xdotool in the
window Wine shows for tray icons when no tray host runs."""
from desktop_fixture import TrayMenu, assert_reads, geometry, visible_windows, xdotool  # noqa: F401
from shell_fixture_run import FIXTURE_EXE, Display, Fixture, display  # noqa: F401


def test_left_click_opens_the_menu_and_an_item_reaches_the_handler(wine_prefix, display,
                                                                   tmp_path):
    fixture = Fixture(wine_prefix, display, tmp_path)
    try:
        fixture.address()
        menu = TrayMenu(wine_prefix, tmp_path)
        rows = menu.rows("menu", count=2)
        assert_reads(rows, ["Status line", "First item"])
        # The first line is disabled: clicking it chooses nothing and leaves the
        # menu open, so the one menu line the handler reports is that of the
        # item clicked next. "First item"'s handler ends the program with 5.
        menu.click(rows[0])
        menu.click(rows[1])
        fixture.wait_for_line(r"^menu: first$")
        assert fixture.wait() == 5
        assert [line for line in fixture.lines if line.startswith("menu:")] == ["menu: first"]
    finally:
        fixture.stop()
