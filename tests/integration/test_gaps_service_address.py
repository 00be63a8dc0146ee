"""Where the program sends the device token: the built-in service address it
ships with. (To whom, by its certificate: test_pair.py.)"""

from page_fixture import ALL_DRIVES
from tray_bridge import start_tray_with_bridge


def test_without_an_api_base_the_program_aims_at_the_https_service(tolvane, wine_prefix,
                                                                   tmp_path):
    app = start_tray_with_bridge(tolvane, wine_prefix, tmp_path,
                                 config={"skipDrives": ALL_DRIVES})
    assert app.host.invoke("pair_status") == {
        "ok": True, "value": {"linked": False, "server": "https://tolvane.app"}}
