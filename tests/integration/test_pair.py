"""Linking the PC with `tolvane.exe --pair CODE` against the fake service."""

import pytest

from harness import log_entries

from fake_service_fixture import (  # noqa: F401
    DEFAULT_TOKEN,
    REDEEM_PATH,
    fake_service,
    fake_service_factory,
    refusing_service,
)

CODE_FORMAT_ERROR = "Codes look like ABCD-EFGH. Get one on your Tolvane dashboard."


def pair(tolvane, base, code="abcd-efgh", win_env=None):
    return tolvane.run("--pair", code, env={"TOLVANE_API_BASE": base},
                       win_env=win_env or {"COMPUTERNAME": "GAMING-PC"})


def pair_messages(result):
    """The log messages about pairing and the token, in order, with their level."""
    return [(e.level, e.message) for e in log_entries(result.log_lines)
            if e.message.startswith(("pair:", "headless: pair", "token:"))]


def device_bin(tolvane):
    return tolvane.data_dir / "device.bin"


def test_pairing_sends_the_code_and_stores_the_token_protected(tolvane, fake_service):
    # Blanks and trailing slashes around the base are not part of it.
    result = pair(tolvane, f"  {fake_service.url}/// ", "abcd-efgh",
                  {"COMPUTERNAME": "Jöns \"Raid\" PC"})

    assert result.returncode == 0
    [request] = fake_service.requests
    assert request.method == "POST"
    assert request.path == REDEEM_PATH
    assert request.header("User-Agent") == "TolvaneDesktop/0.1.0"
    assert request.header("Content-Type") == "application/json"
    assert request.header("Authorization") is None
    assert request.body == '{"code":"ABCDEFGH","deviceName":"Jöns \\"Raid\\" PC"}'.encode()
    assert pair_messages(result) == [("INFO", 'pair: linked as "Jöns "Raid" PC"')]

    stored = device_bin(tolvane).read_bytes()
    assert stored and DEFAULT_TOKEN.encode() not in stored
    assert DEFAULT_TOKEN.encode("utf-16-le") not in stored


@pytest.mark.parametrize("typed, win_env, code, device_name", [
    ("AbCd EfGh", {"COMPUTERNAME": ""}, "ABCDEFGH", ""),
    ("--sync-once", {"COMPUTERNAME": None}, "SYNCONCE", "Windows PC"),
    ("1a2b-3c4d", {"COMPUTERNAME": "Büro"}, "1A2B3C4D", "Büro"),
])
def test_code_and_device_name_as_sent(tolvane, fake_service, typed, win_env, code, device_name):
    result = pair(tolvane, fake_service.url, typed, win_env)
    [request] = fake_service.requests
    assert request.json() == {"code": code, "deviceName": device_name}
    assert list(request.json()) == ["code", "deviceName"]
    assert ("INFO", f'pair: linked as "{device_name}"') in pair_messages(result)


@pytest.mark.parametrize("typed", ["ABCD-EFGH-1", "ÄBCD-EFGH", "abc"])
def test_a_mistyped_code_sends_nothing(tolvane, fake_service, typed):
    result = pair(tolvane, fake_service.url, typed)
    assert fake_service.requests == []
    assert pair_messages(result) == [("WARN", "headless: pair failed: " + CODE_FORMAT_ERROR)]
    assert not device_bin(tolvane).exists()


# Each row: the service's answer, the error the user sees, and the WARN line of
# the pairing itself (None: it logs nothing of its own).
FAILURES = [
    pytest.param(dict(status=401, body={"error": "This code has expired."}),
                 "This code has expired.", "pair: HTTP 401: This code has expired.", id="401-error"),
    pytest.param(dict(status=502, body="<html><h1>Bad gateway</h1></html>", content_type="text/html"),
                 "Server answered HTTP 502", "pair: HTTP 502: Server answered HTTP 502", id="502-html"),
    pytest.param(dict(status=400, body={"error": 42}),
                 "Server answered HTTP 400", "pair: HTTP 400: Server answered HTTP 400", id="400-number"),
    pytest.param(dict(status=200, body={"token": "abcde_no_prefix"}),
                 "The server did not send a device token.", None, id="no-prefix"),
    pytest.param(dict(status=200, body={"token": 12345}),
                 "The server did not send a device token.", None, id="token-number"),
    pytest.param(dict(status=200, body={"deviceId": 7}),
                 "The server did not send a device token.", None, id="no-token"),
    pytest.param(dict(status=201, body=""),
                 "EOF while parsing a value at line 1 column 0", None, id="empty-body"),
    pytest.param(dict(status=200, body=b"{" + b" " * (10 * 1024 * 1024)),
                 "the answer's body is longer than 10485760 bytes", None, id="body-too-long"),
]


@pytest.mark.parametrize("answer, error, pair_warning", FAILURES)
def test_failed_pairing_tells_why_and_stores_nothing(tolvane, fake_service, answer, error,
                                                    pair_warning):
    fake_service.answer(REDEEM_PATH, **answer)
    result = pair(tolvane, fake_service.url)

    assert result.returncode == 0
    expected = ([("WARN", pair_warning)] if pair_warning else []) + [
        ("WARN", "headless: pair failed: " + error)]
    assert pair_messages(result) == expected
    assert not device_bin(tolvane).exists()


def test_unreachable_service_names_the_base_in_use(tolvane, refusing_service):
    base = refusing_service.url
    result = pair(tolvane, base + "/")

    [(level, network), (_, failed)] = pair_messages(result)
    assert level == "WARN" and network.startswith("pair: network error: ")
    description = network[len("pair: network error: "):]
    assert description
    assert failed == f"headless: pair failed: Could not reach {base}: {description}"


def test_a_failed_pairing_keeps_the_token_stored_before(tolvane, fake_service):
    pair(tolvane, fake_service.url)
    before = device_bin(tolvane).read_bytes()
    fake_service.answer(REDEEM_PATH, status=200, body={"token": "nope"})
    pair(tolvane, fake_service.url)
    assert device_bin(tolvane).read_bytes() == before


def test_a_token_that_cannot_be_stored_is_reported(tolvane, fake_service):
    device_bin(tolvane).mkdir(parents=True)  # a folder where the file goes
    result = pair(tolvane, fake_service.url)
    [(level, message)] = pair_messages(result)
    assert level == "WARN" and message.startswith("headless: pair failed: ")
    assert len(message) > len("headless: pair failed: ")
    assert "linked as" not in message


# Each row: the authority of the service's certificate (the trusted one is in
# the system's trust store), the host the certificate names (None: localhost
# and 127.0.0.1, as the fixture's own), and whether pairing may go through.
CERTIFICATES = [
    pytest.param("trusted", None, True, id="trusted"),
    pytest.param("trusted", "localhost", True, id="trusted-for-localhost-alone"),
    pytest.param("untrusted", None, False, id="unknown-authority"),
    pytest.param("trusted", "elsewhere.test", False, id="trusted-for-another-host"),
]


@pytest.mark.parametrize("authority, host, links", CERTIFICATES)
def test_pairing_over_https_needs_a_trusted_certificate_for_the_host(
        tolvane, fake_service_factory, authority, host, links):
    service = fake_service_factory(authority, host=host)
    result = pair(tolvane, service.url)
    if links:
        assert pair_messages(result) == [("INFO", 'pair: linked as "GAMING-PC"')]
        assert service.requests[0].json()["code"] == "ABCDEFGH"
        assert device_bin(tolvane).exists()
        return
    assert service.requests == []
    [(_, network), (_, failed)] = pair_messages(result)
    assert network.startswith("pair: network error: ")
    assert failed.startswith(f"headless: pair failed: Could not reach {service.url}: ")
    assert not device_bin(tolvane).exists()
