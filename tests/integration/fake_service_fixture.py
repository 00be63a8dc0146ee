"""pytest fixtures for the fake Tolvane service (tests/fake_service/fake_service.py).

Import the fixtures you use into your test module:

    from fake_service_fixture import fake_service, fake_service_https  # noqa: F401
    from fake_service_fixture import UPLOAD_PATH

    def test_upload(tolvane, fake_service):
        fake_service.answer(UPLOAD_PATH, status=200, body={"status": "stored"})
        result = tolvane.run([...], env={"TOLVANE_API_BASE": fake_service.url})
        request = fake_service.requests_to(UPLOAD_PATH)[0]
        assert request.header("Authorization") == "Bearer " + DEFAULT_TOKEN
        assert request.text == "the export"

Fixtures (each a started FakeService, stopped after the test):
- fake_service: plain http, url "http://127.0.0.1:PORT".
- fake_service_https: https, url "https://localhost:PORT", certificate from a test
  CA that this test session adds to the system trust store on first use (removed
  when the session's process ends); Wine verifies it for real.
- fake_service_untrusted: https with a certificate from a CA nobody trusts.
- fake_service_factory: make(tls=None | "trusted" | "untrusted", host=None) for
  more servers in one test (for example a redirect to another port); with host,
  the server's certificate is a fresh one from that authority naming host alone
  (still served on localhost).
- refusing_service: a RefusingPort (.port, .url "http://127.0.0.1:PORT") whose
  connections are refused, held for the test so that nothing else takes it.

FakeService API:
- answer(path, status=200, body=None, *, content_type="application/json",
  headers=None, delay=0.0, body_delay=0.0, hold=None, once=False): body is a str,
  bytes or a JSON-able value (written compact); delay holds the status line back,
  body_delay holds the body back after the head; hold (a threading.Event) holds
  the status line until the test sets it; once=True queues a one-time answer that
  goes before the lasting one.
- redirect(path, location, status=302, once=False): location is a path or a URL.
- requests / requests_to(path): RecordedRequest(method, path, headers, body,
  received_at, answered_at) with .header(name) (case ignored), .text, .json();
  the two times are time.monotonic() at arrival and when the answer began (None
  until then); clear() forgets them.
- Defaults: /api/desktop/redeem answers 200 {"token": DEFAULT_TOKEN},
  /api/tv/upload answers 200 {"status": "stored"}, other paths 404.
"""

import atexit
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "fake_service"))

from certificates import TrustedCa, make_server_certificate, sign_server_certificate  # noqa: E402
from fake_service import (  # noqa: E402,F401
    DEFAULT_TOKEN,
    REDEEM_PATH,
    UPLOAD_PATH,
    FakeService,
    RefusingPort,
    server_ssl_context,
)


class _TlsMaterial:
    """Certificates made on first use in this test session; the trusted CA stays in
    the system trust store until the session's process ends. (Module state rather
    than a session fixture, so that test modules need import only the fixtures
    they name.)"""

    _certificates = None
    _trust = None
    _folder = None
    _for_hosts = {}  # (authority, host) -> certificate

    @classmethod
    def certificate(cls, tls):
        if cls._certificates is None:
            cls._folder = tempfile.TemporaryDirectory(prefix="tolvane-certs-")
            cls._certificates = {
                "trusted": make_server_certificate(cls._folder.name, "trusted"),
                "untrusted": make_server_certificate(cls._folder.name, "untrusted"),
            }
            atexit.register(cls._cleanup)
        if tls == "trusted" and cls._trust is None:
            cls._trust = TrustedCa(cls._certificates["trusted"].ca_cert)
        return cls._certificates[tls]

    @classmethod
    def certificate_for(cls, tls, host):
        """A certificate from the tls authority that names host alone."""
        authority = cls.certificate(tls).ca_cert
        if (tls, host) not in cls._for_hosts:
            folder = Path(cls._folder.name) / f"{tls}-for-{host}"
            folder.mkdir()
            cls._for_hosts[(tls, host)] = sign_server_certificate(folder, authority, host)
        return cls._for_hosts[(tls, host)]

    @classmethod
    def _cleanup(cls):
        if cls._trust is not None:
            cls._trust.remove()
        cls._folder.cleanup()


@pytest.fixture
def fake_service_factory():
    started = []

    def make(tls=None, host=None):
        context = None
        if tls is not None:
            certificate = (_TlsMaterial.certificate(tls) if host is None else
                           _TlsMaterial.certificate_for(tls, host))
            context = server_ssl_context(certificate.cert, certificate.key)
        service = FakeService(context)
        started.append(service)
        return service

    yield make
    for service in started:
        service.stop()


@pytest.fixture
def refusing_service():
    port = RefusingPort()
    yield port
    port.close()


@pytest.fixture
def fake_service(fake_service_factory):
    return fake_service_factory()


@pytest.fixture
def fake_service_https(fake_service_factory):
    return fake_service_factory("trusted")


@pytest.fixture
def fake_service_untrusted(fake_service_factory):
    return fake_service_factory("untrusted")
