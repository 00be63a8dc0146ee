"""The tray icon of the tray run and its menu, clicked with xdotool in the window
Wine shows for tray icons when no tray host runs; the status line is read off
the screen with OCR."""
import difflib
import json
import os
import shutil
import subprocess
import time

import pytest

from fake_service_fixture import REDEEM_PATH, fake_service, fake_service_factory  # noqa: F401
from harness import winpath
from page_fixture import ALL_DRIVES_BUT_D, AddressRecord, log_messages, tray_page, wait_for  # noqa: F401,E501
from sync_fixtures import NOT_LINKED, Game, lua_file, upload_state


def xdotool(display, *args):
    return subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=20).stdout


def visible_windows(display):
    return set(xdotool(display, "search", "--onlyvisible", "--name", "").split())


def geometry(display, window):
    values = dict(line.split("=", 1) for line in xdotool(
        display, "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screen_text(display, window, folder, name):
    """What OCR reads in the window, enlarged so that menu-sized text reads well."""
    image = folder / f"{name}.png"
    subprocess.run(["import", "-display", display, "-window", window, "-resize", "400%",
                    str(image)], check=True, timeout=30, capture_output=True)
    out = subprocess.run(["tesseract", str(image), "-", "--psm", "6"], capture_output=True,
                         text=True, timeout=60)
    return out.stdout


def reads_as(ocr_line, expected):
    """OCR of the greyed status line may get a letter wrong ("@" for "a"); a line
    that differs in more than that is another text."""
    return difflib.SequenceMatcher(None, ocr_line, expected).ratio() >= 0.95


class TrayMenu:
    """The tray icon of the one program running on the display, and its menu."""

    ITEMS = ["last", "show", "open", "quit"]

    def __init__(self, display, folder):
        if shutil.which("tesseract") is None:
            pytest.fail("tesseract is needed to read the menu (scripts/setup installs it)")
        self.display = display
        self.folder = folder
        self.tray = wait_for(
            lambda: xdotool(display, "search", "--onlyvisible", "--name",
                            "Wine System Tray").split(),
            what="the tray window")[0]

    def open(self):
        x, y, _, _ = geometry(self.display, self.tray)
        before = visible_windows(self.display)
        xdotool(self.display, "mousemove", x + 8, y + 8, "click", 1)
        menu = wait_for(lambda: sorted(visible_windows(self.display) - before),
                        what="the tray menu")[0]
        time.sleep(0.5)  # drawn
        return menu

    def lines(self, name):
        """The menu's lines as OCR reads them; the menu is closed again after."""
        menu = self.open()
        text = screen_text(self.display, menu, self.folder, name)
        self.close(menu)
        return [" ".join(line.split()) for line in text.splitlines() if line.strip()]

    def close(self, menu):
        """Escape, or else a click beside the menu, closes it."""
        xdotool(self.display, "key", "Escape")
        deadline = time.monotonic() + 3
        while menu in visible_windows(self.display):
            if time.monotonic() > deadline:
                mx, my, width, height = geometry(self.display, menu)
                xdotool(self.display, "mousemove", mx + width + 200, my + height + 200, "click", 1)
                wait_for(lambda: menu not in visible_windows(self.display),
                         what="the menu to close")
                break
            time.sleep(0.1)

    def tooltip_lines(self, name):
        """The icon's tooltip as OCR reads it, after resting the pointer on the icon."""
        x, y, _, _ = geometry(self.display, self.tray)
        xdotool(self.display, "mousemove", x + 200, y + 200)
        time.sleep(0.5)
        before = visible_windows(self.display)
        xdotool(self.display, "mousemove", x + 8, y + 8)
        time.sleep(0.3)
        xdotool(self.display, "mousemove", x + 10, y + 9)
        tip = wait_for(lambda: sorted(visible_windows(self.display) - before),
                       what="the tooltip")[0]
        time.sleep(0.5)  # drawn
        text = screen_text(self.display, tip, self.folder, name)
        xdotool(self.display, "mousemove", x + 200, y + 200)
        wait_for(lambda: tip not in visible_windows(self.display), what="the tooltip to go")
        return [" ".join(line.split()) for line in text.splitlines() if line.strip()]

    def choose(self, item_id):
        menu = self.open()
        mx, my, width, height = geometry(self.display, menu)
        row = self.ITEMS.index(item_id)
        xdotool(self.display, "mousemove", mx + width // 2,
                my + height * (2 * row + 1) // (2 * len(self.ITEMS)))
        time.sleep(0.3)
        xdotool(self.display, "click", 1)


def start_tray(tolvane, wine_prefix, tmp_path, config=None):
    if config is not None:
        tolvane.data_dir.mkdir(parents=True, exist_ok=True)
        (tolvane.data_dir / "config.json").write_text(json.dumps(config), encoding="utf-8")
    record = AddressRecord(tmp_path)
    running = tolvane.start(env={"DISPLAY": wine_prefix.display},
                            win_env={"TOLVANE_WEBVIEW_BROWSER": winpath(record.script)})
    record.wait_for(1)
    return running, record


def test_status_line_and_tooltip_start_empty_and_follow_each_upload(tolvane, wine_prefix, tmp_path):
    game = Game(tmp_path / "game")
    (game.account_dir / "ACC1" / "SavedVariables").mkdir(parents=True)
    running, _ = start_tray(tolvane, wine_prefix, tmp_path, {
        "overridePath": game.root_arg, "skipDrives": ALL_DRIVES_BUT_D + ["D"]})
    try:
        menu = TrayMenu(wine_prefix.display, tmp_path)
        assert menu.tooltip_lines("first-tooltip") == ["Tolvane", "Last upload: none yet"]
        lines = menu.lines("first")
        assert reads_as(lines[0], "Last upload: none yet"), lines
        assert lines[1:] == ["Show Tolvane", "Open dashboard", "Quit"]

        # The game writes an export: the watcher uploads it (to no one: this PC
        # is not linked), and the result becomes the status line.
        Game.write(game.account_file("ACC1"), lua_file("an export"))
        state = wait_for(lambda: (upload_state(tolvane.data_dir) or {}).get("lastAt") and
                         upload_state(tolvane.data_dir), timeout=30, what="the upload result")
        assert state["lastResult"] == NOT_LINKED
        lines = menu.lines("after-upload")
        assert lines[0].startswith(f"Last upload {state['lastAt']}: "), lines
        assert reads_as(lines[0], f"Last upload {state['lastAt']}: {NOT_LINKED}"), lines
        assert lines[1:] == ["Show Tolvane", "Open dashboard", "Quit"]
        tooltip = menu.tooltip_lines("after-upload-tooltip")
        assert tooltip[0] == "Tolvane", tooltip
        assert reads_as(" ".join(tooltip[1:]), f"Last upload {state['lastAt']}: {NOT_LINKED}"), \
            tooltip
    finally:
        running.kill()


def test_show_brings_the_window_back_after_a_close_and_quit_ends_the_run(tray_page,
                                                                         wine_prefix, tmp_path):
    app = tray_page.start(config={"skipDrives": ALL_DRIVES_BUT_D + ["D"]})
    menu = TrayMenu(wine_prefix.display, tmp_path)

    # Shown already: the window is brought forward, not started again.
    menu.choose("show")
    time.sleep(2)
    assert len(app.record.addresses()) == 1

    # Closing the window only hides it; the program stays in the tray.
    app.page.close_page()
    time.sleep(3)
    assert app.running.running()
    assert len(app.record.addresses()) == 1

    menu.choose("show")
    address = app.record.wait_for(2, timeout=20)
    assert address == app.record.addresses()[0]
    app.page.open(address)
    app.wait_until_loaded()
    assert app.page.text("#upl") == "Last upload: none yet"

    menu.choose("quit")
    result = app.running.wait(timeout=30)
    assert result.returncode == 0


def test_the_shells_own_lines_reach_the_log(tray_page, wine_prefix, tmp_path, fake_service):
    # Quitting while a link request is still out leaves a blocking job behind,
    # which the shell reports as it stops.
    fake_service.answer(REDEEM_PATH, 200, {"token": "tvd1_late"}, delay=45)
    app = tray_page.start(config={"skipDrives": ALL_DRIVES_BUT_D + ["D"]},
                          api_base=fake_service.url)
    app.page.fill("#code", "abcd-efgh")
    app.page.click("#link")
    wait_for(lambda: fake_service.requests_to(REDEEM_PATH), what="the link request")

    TrayMenu(wine_prefix.display, tmp_path).choose("quit")
    assert app.running.wait(timeout=60).returncode == 0
    shell_lines = [m for m in log_messages(app.tolvane, "INFO") if m.startswith("shell:")]
    assert len(shell_lines) == 1, shell_lines
    assert shell_lines[0].startswith("shell: task runtime stopped; "), shell_lines
    assert shell_lines[0].endswith(" 1 blocking jobs left behind"), shell_lines
