"""The tray run: the shell is built from the built-in configuration, shows the
window main through the page host, and stops plainly where it cannot run."""
import re
import subprocess
from xml.etree import ElementTree

import pytest

from desktop_fixture import browser_script, wait_for_window, xdotool
from harness import TOLVANE_EXE, wait_for, winpath


def accent_pixels(display, window):
    """How many pixels of the window have the icon's accent blue (#2f6fdf, give or take)."""
    shot = subprocess.run(
        ["import", "-display", display, "-window", window, "-depth", "8", "txt:-"],
        capture_output=True, text=True, timeout=30)
    assert shot.returncode == 0, shot.stderr
    count = 0
    for m in re.finditer(r"#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})", shot.stdout):
        r, g, b = (int(v, 16) for v in m.groups())
        count += abs(r - 0x2f) < 24 and abs(g - 0x6f) < 24 and abs(b - 0xdf) < 24
    return count


def test_shows_the_main_window_titled_tolvane_and_the_tray_icon(tolvane, wine_prefix, tmp_path):
    display = wine_prefix.display
    script, browser = browser_script(tmp_path, display)
    running = tolvane.start(win_env={"TOLVANE_WEBVIEW_BROWSER": winpath(script)})
    try:
        url = browser.wait_for_url()
        # The page host listens on loopback only and hands the key over in the fragment.
        assert re.match(r"^http://127\.0\.0\.1:\d+/index\.html#[0-9a-f]{64}$", url), url
        wait_for_window(display, "^Tolvane$")
        # With no tray host on the display, Wine holds tray icons in a window of its
        # own; the browser may cover it, so it is moved clear before it is looked at.
        tray = wait_for_window(display, "^Wine System Tray$")
        xdotool(display, "windowmove", tray, 1100, 900)
        wait_for(lambda: accent_pixels(display, tray), timeout=30, interval=0.25,
                 what="the program's icon in the tray")
        assert running.running()
    finally:
        browser.end()
        running.kill()
    assert tolvane.log_lines()[0].endswith("[INFO] Tolvane desktop 0.1.0 starting")


def test_without_a_display_the_tray_run_stops_plainly(bare_tolvane):
    result = bare_tolvane.run()
    assert result.returncode == 101
    assert result.stderr.strip().splitlines()[-1] == (
        "error while running Tolvane: no desktop display is available to show the window "
        "and the tray icon")


def test_headless_run_never_builds_the_shell(bare_tolvane, tmp_path):
    # Without a display the shell could not run: a headless run must not try.
    report = tmp_path / "report.json"
    result = bare_tolvane.run("--detect-json", winpath(report))
    assert result.returncode == 0
    assert "error while running" not in result.stderr
    assert "configuration" not in result.stderr
    assert report.exists()


def resources_as_text():
    dump = subprocess.run(["x86_64-w64-mingw32-windres", "-J", "coff", "-i", str(TOLVANE_EXE),
                           "-O", "rc"], capture_output=True, text=True, errors="replace",
                          timeout=60)
    if dump.returncode != 0:
        pytest.fail("windres could not read the executable: " + dump.stderr)
    return dump.stdout


def manifest_xml(text):
    block = re.search(r"24 /\* RT_MANIFEST \*/\s*BEGIN(.*?)\nEND", text, re.S)
    assert block, "the manifest is missing"
    parts = re.findall(r'^\s*"(.*)"\s*$', block.group(1), re.M)
    xml = "".join(p.replace('""', '"').replace("\\n", "\n") for p in parts)
    return ElementTree.fromstring(xml)


def test_executable_carries_icon_version_and_manifest():
    text = resources_as_text()

    group = re.search(r"32512 14 /\* RT_GROUP_ICON \*/\s*BEGIN(.*?)END", text, re.S)
    assert group, "icon group 32512 is missing"
    sizes = re.findall(r'"\\(\d{3})\\(\d{3})\\000\\000", 1, 32,', group.group(1))
    # Octal width and height; 0 stands for 256.
    assert [int(w, 8) or 256 for w, h in sizes] == [16, 24, 32, 48, 64, 256]

    for line in ("FILEVERSION 0, 1, 0, 0", "PRODUCTVERSION 0, 1, 0, 0", 'BLOCK "000004b0"',
                 'VALUE "CompanyName", "tolvane"', 'VALUE "FileDescription", "Tolvane"',
                 'VALUE "FileVersion", "0.1.0"', 'VALUE "ProductName", "Tolvane"',
                 'VALUE "ProductVersion", "0.1.0"', 'VALUE "Translation", 0x0, 1200'):
        assert line in text, line

    manifest = manifest_xml(text)
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "ws": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
    identity = manifest.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    assert identity.get("name") == "Microsoft.Windows.Common-Controls"
    assert identity.get("version") == "6.0.0.0"
    level = manifest.find(".//v3:requestedExecutionLevel", ns)
    assert (level.get("level"), level.get("uiAccess")) == ("asInvoker", "false")
    assert manifest.find(".//ws:longPathAware", ns).text == "true"
