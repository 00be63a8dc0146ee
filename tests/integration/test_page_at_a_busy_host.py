"""A page that loads while its host is busy ends whole by itself, in Chromium
against the program: the host fills up just as the page asks for its script,
or as it sends its first calls, and then has room again; and the busy page a
host gives while it stays at its limit loads itself again at a measured pace.
The host is filled by a key holder's streams and calls whose bodies never
come; a proxy between the browser and the host does so at the right moment."""
import socket

from fake_service_fixture import UPLOAD_PATH, fake_service, fake_service_factory  # noqa: F401
from harness import holds, wait_for
from page_fixture import ALL_DRIVES, page_driver, tray_page  # noqa: F401
from shell_fixture_run import Host, read_to_end
from sync_fixtures import Game, lua_file
from test_page import base_config, game  # noqa: F401 (a fixture)
from test_page_host_pressure import CuttingProxy, fill_host, free
from test_shell_page_host import display, fixture, host  # noqa: F401 (the same fixtures)


def assert_whole(page):
    """Nothing raw on the page: no line under a box, no status number, no
    error of its script."""
    boxes = page.eval("[document.getElementById('msg').textContent, "
                      "document.getElementById('pairmsg').textContent]")
    assert boxes == ["", ""], boxes
    text = page.eval("document.body.innerText")
    assert "503" not in text and "refused" not in text, text
    assert page.page_errors() == []


def open_as_the_host_fills(app, proxy, request_start):
    """Opens the page through the proxy, which fills the host just before
    the first request beginning so reaches it (the page's own stream may have
    taken one of the host's); returns once the host has turned three requests
    of the page away, with what holds it full."""
    host = Host(app.port, app.key)
    held = []
    proxy.do_before(request_start, lambda: held.append(fill_host(host, streams_of_others=1)))
    app.page.open(f"http://127.0.0.1:{proxy.port}/index.html#{app.key}")
    wait_for(lambda: proxy.refused_answers() >= 3, timeout=20,
             what=lambda: f"the full host turning the page's requests away "
                          f"(answers so far: {proxy.answers})")
    return held


def test_a_page_that_asks_for_its_script_as_the_host_fills_up_ends_whole(tray_page):
    """The host is full as the page asks for its script: the script still
    comes, and the page's first calls, which the host turns away, are sent
    again until there is room, so the page ends whole by itself."""
    app = tray_page.start(config={"skipDrives": ALL_DRIVES}, open_page=False)
    proxy = CuttingProxy(app.port)
    held = []
    try:
        held = open_as_the_host_fills(app, proxy, b"GET /main.js ")
        free(held.pop())
        app.wait_until_loaded()
        assert_whole(app.page)
    finally:
        for h in held:
            free(h)
        proxy.close()


def test_a_page_whose_first_calls_meet_a_full_host_ends_whole_and_hears_its_uploads(
        tray_page, tolvane, game, fake_service):
    """The host fills up as the page sends its first calls: once there is
    room the page shows the link, the report, the log and the last upload on
    record, with nothing raw on it, and it hears the next upload, as the
    event it listens to was asked for again."""
    paired = tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": fake_service.url})
    assert paired.returncode == 0
    app = tray_page.start(config=base_config(), api_base=fake_service.url, open_page=False)
    wait_for(lambda: fake_service.requests_to(UPLOAD_PATH), what="the first upload pass")
    proxy = CuttingProxy(app.port)
    held = []
    page = app.page
    try:
        held = open_as_the_host_fills(app, proxy, b"POST /__bridge/")
        free(held.pop())
        app.wait_until_loaded()
        page.wait_text("#pairst", "Linked")
        page.wait("/^Last upload .+: _retail_ stored$/.test("
                  "document.getElementById('upl').textContent)")
        assert_whole(page)
        # The page listens again: its only call of the shell's own is the
        # listen, which the host turned away at first.
        wait_for(lambda: proxy.answered("POST /__bridge/call", 200), timeout=10,
                 what=lambda: f"the page's listen taken (answers so far: {proxy.answers})")

        Game.write(game.account_file("A&B"), lua_file("export two"))
        fake_service.answer(UPLOAD_PATH, 200, {"status": "queued"})
        page.click("#sync")
        page.wait("/^Last upload .+: _retail_ queued$/.test("
                  "document.getElementById('upl').textContent)")
    finally:
        for h in held:
            free(h)
        proxy.close()


def test_the_busy_page_loads_itself_again_at_a_measured_pace(fixture, host, page_driver):
    """Where the host hovers at its limit, each load of the page may be the
    busy page again (here a proxy gives it for every load while the host has
    room): the page loads itself no sooner than a second after it came, and
    waits longer each time in a row, not as fast as the host answers."""
    held = fill_host(host)
    try:
        page_request = socket.create_connection(("127.0.0.1", host.port), timeout=10)
        page_request.sendall(host.raw_head("GET", "/index.html"))
        busy = read_to_end(page_request, 10)
        page_request.close()
    finally:
        free(held)
    assert busy.startswith(b"HTTP/1.1 503 ") and b"is busy" in busy
    proxy = CuttingProxy(host.port)
    proxy.page_answer = busy
    driver = page_driver
    try:
        driver.open(f"http://127.0.0.1:{proxy.port}/index.html#{host.key}")
        driver.wait_text("body > p", "Fixture is busy. This page will load by itself in a "
                                     "moment.", timeout=10)
        loads = driver.request_paths().count("/index.html")
        watched = 10.0
        holds(lambda: fixture.process.poll() is None, seconds=watched, what="the program running")
        loads = driver.request_paths().count("/index.html") - loads
    finally:
        proxy.close()
    print(f"\nthe busy page loaded itself {loads} times in {watched:.0f} s")
    assert 2 <= loads <= 12, f"{loads} loads in {watched:.0f} s"
