""""Open dashboard", from the page and from the tray menu, hands the built-in
dashboard address to the system's rundll32, whatever TOLVANE_API_BASE says.

The system's rundll32.exe is replaced by a recording stand-in
(tests/url_opener_stand_in), in a prefix of this module's own so that no other
test loses the real one."""
import shutil

import pytest

from desktop_fixture import TrayMenu
from fake_service_fixture import fake_service, fake_service_factory  # noqa: F401
from harness import BUILD, end_prefix, make_prefix
from page_fixture import ALL_DRIVES, tray_page, wait_for  # noqa: F401

STAND_IN = BUILD / "tests" / "url_opener_stand_in.exe"
DASHBOARD = "https://tolvane.app/dashboard"


@pytest.fixture(scope="module")
def wine_prefix(x_server):
    """Overrides the session's prefix for this module's tests."""
    prefix = make_prefix(x_server.name)
    rundll32 = prefix.drive_c / "windows" / "system32" / "rundll32.exe"
    shutil.copyfile(STAND_IN, rundll32)
    # Wine would otherwise run its own built-in rundll32 whatever the file holds.
    prefix.reg_add(r"HKCU\Software\Wine\DllOverrides", "rundll32.exe", data="native")
    prefix.calls = rundll32.with_name("rundll32.exe.calls.txt")
    yield prefix
    end_prefix(prefix)


def calls(prefix):
    try:
        return prefix.calls.read_text(encoding="utf-8").splitlines()
    except FileNotFoundError:
        return []


def test_the_page_button_and_the_tray_item_open_the_built_in_dashboard(
        tray_page, wine_prefix, tmp_path, fake_service):
    app = tray_page.start(config={"skipDrives": ALL_DRIVES},
                          api_base=fake_service.url)
    expected = "url.dll,FileProtocolHandler\t" + DASHBOARD

    app.page.click("#dash")
    assert wait_for(lambda: calls(wine_prefix), what="rundll32 from the page") == [expected]

    TrayMenu(wine_prefix, tmp_path).choose("Open dashboard")
    assert wait_for(lambda: calls(wine_prefix)[1:], what="rundll32 from the tray") == [expected]
