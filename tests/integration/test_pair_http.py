"""The program's HTTP client, driven through tests/fake_service/http_probe.exe:
redirects, TLS verification, the request deadline and the body limit."""

import json

import pytest

from fake_service_fixture import (  # noqa: F401
    UPLOAD_PATH,
    fake_service,
    fake_service_factory,
    fake_service_https,
    fake_service_untrusted,
)
from harness import BUILD

PROBE_EXE = BUILD / "tests" / "http_probe.exe"
TOKEN_HEADER = "Authorization: Bearer tvd1_secret"


def probe(wine_prefix, url, *options, body="hello"):
    code, stdout, stderr = wine_prefix.wine(
        PROBE_EXE, url, "--header", TOKEN_HEADER, "--header",
        "Content-Type: text/plain; charset=utf-8", "--body", body, *options, timeout=120)
    assert code == 0, stderr
    return json.loads(stdout)


# (status, where, method and body sent again, token sent again)
REDIRECTS = [
    pytest.param(307, "same", "POST", True, id="307-same-origin"),
    pytest.param(308, "same", "POST", True, id="308-same-origin"),
    pytest.param(307, "other-port", "POST", False, id="307-other-port"),
    pytest.param(301, "same", "GET", True, id="301-post-becomes-get"),
    pytest.param(302, "other-port", "GET", False, id="302-other-port"),
    pytest.param(303, "same", "GET", True, id="303"),
]


@pytest.mark.parametrize("status, where, method, with_token", REDIRECTS)
def test_redirects_keep_the_token_within_its_origin(wine_prefix, fake_service_factory, status,
                                                     where, method, with_token):
    first = fake_service_factory()
    second = first if where == "same" else fake_service_factory()
    first.redirect("/start", second.url + UPLOAD_PATH, status=status)

    outcome = probe(wine_prefix, first.url + "/start")

    assert outcome["ok"] and outcome["status"] == 200, outcome
    [followed] = second.requests_to(UPLOAD_PATH)
    assert followed.method == method
    assert followed.header("User-Agent") == "TolvaneDesktop/0.1.0"
    assert (followed.header("Authorization") == "Bearer tvd1_secret") == with_token
    if method == "POST":
        assert followed.body == b"hello"
        assert followed.header("Content-Type") == "text/plain; charset=utf-8"
    else:
        assert followed.body == b"" and followed.header("Content-Type") is None


def test_the_token_once_dropped_does_not_come_back(wine_prefix, fake_service_factory):
    home = fake_service_factory()
    away = fake_service_factory()
    home.redirect("/start", away.url + "/bounce", status=307)
    away.redirect("/bounce", home.url + UPLOAD_PATH, status=307)
    assert probe(wine_prefix, home.url + "/start")["status"] == 200
    [back_home] = home.requests_to(UPLOAD_PATH)
    assert back_home.header("Authorization") is None


def test_at_most_five_redirects_are_followed(wine_prefix, fake_service):
    for hop in range(1, 6):
        fake_service.redirect(f"/hop{hop}", f"/hop{hop + 1}", status=302)
    fake_service.answer("/hop6", body="arrived")
    assert probe(wine_prefix, fake_service.url + "/hop1")["body"] == "arrived"

    fake_service.clear()
    fake_service.redirect("/hop0", "/hop1", status=302)
    outcome = probe(wine_prefix, fake_service.url + "/hop0")
    assert outcome == {"ok": False, "error": "too many redirects (more than 5)",
                       "elapsedMs": outcome["elapsedMs"]}
    assert len(fake_service.requests) == 6


def test_https_to_http_is_never_followed(wine_prefix, fake_service_https, fake_service):
    fake_service_https.redirect("/start", fake_service.url + UPLOAD_PATH, status=307)
    outcome = probe(wine_prefix, fake_service_https.url + "/start")
    assert outcome["ok"] is False
    assert outcome["error"] == "refused a redirect from https to http"
    assert fake_service.requests == []


def test_https_needs_a_trusted_certificate(wine_prefix, fake_service_https,
                                           fake_service_untrusted):
    trusted = probe(wine_prefix, fake_service_https.url + UPLOAD_PATH)
    assert trusted["ok"] and trusted["status"] == 200, trusted
    assert fake_service_https.requests_to(UPLOAD_PATH)[0].body == b"hello"

    untrusted = probe(wine_prefix, fake_service_untrusted.url + UPLOAD_PATH)
    assert untrusted["ok"] is False and untrusted["error"], untrusted
    assert fake_service_untrusted.requests == []


def test_the_deadline_covers_the_wait_and_the_body(wine_prefix, fake_service):
    # Without the deadline a probe takes the service's 8 s; only that is told
    # apart, so a busy machine cannot fail the test.
    fake_service.answer("/slow-head", body="late", delay=8)
    fake_service.answer("/slow-body", body="late", body_delay=8)

    head = probe(wine_prefix, fake_service.url + "/slow-head", "--timeout-ms", "1500")
    assert head["ok"] is False and head["error"] == "The operation timed out"
    assert head["elapsedMs"] < 8000

    body = probe(wine_prefix, fake_service.url + "/slow-body", "--timeout-ms", "1500")
    assert body["ok"] and body["status"] == 200 and body["bodyOk"] is False
    assert body["bodyError"] == "The operation timed out"
    assert body["elapsedMs"] < 8000


def test_answers_of_400_and_above_come_back_with_their_body(wine_prefix, fake_service):
    fake_service.answer(UPLOAD_PATH, status=413, body={"error": "Export too large."})
    outcome = probe(wine_prefix, fake_service.url + UPLOAD_PATH)
    assert outcome["status"] == 413 and outcome["body"] == '{"error":"Export too large."}'


def test_body_text_and_its_limit(wine_prefix, fake_service):
    fake_service.answer("/latin1", body=b"caf\xe9 ok \xc3\xa9", content_type="text/plain")
    assert probe(wine_prefix, fake_service.url + "/latin1")["body"] == "caf\ufffd ok \u00e9"

    limit = 10 * 1024 * 1024
    fake_service.answer("/exact", body=b"a" * limit, content_type="text/plain")
    exact = probe(wine_prefix, fake_service.url + "/exact")
    assert exact["bodyOk"] and len(exact["body"]) == limit

    fake_service.answer("/over", body=b"a" * (limit + 1), content_type="text/plain")
    over = probe(wine_prefix, fake_service.url + "/over")
    assert over["status"] == 200 and over["bodyOk"] is False
    assert over["bodyError"] == f"the answer's body is longer than {limit} bytes"
