"""A stand-in for the Tolvane web service, for tests (Python 3 standard library only).

One FakeService is one HTTP server on 127.0.0.1 with a port of its own, plain
or over TLS, serving both endpoints of the service:

    POST /api/desktop/redeem   default answer 200 {"token": DEFAULT_TOKEN}
    POST /api/tv/upload        default answer 200 {"status": "stored"}

Any other path answers 404 {"error": "Not found"}. Answers are set per path
(any method) with answer() or redirect(); every request is recorded. The server
runs on threads of the calling process; stop() ends it.
"""

import http.server
import json
import socket
import ssl
import threading
import time
from dataclasses import dataclass, field

REDEEM_PATH = "/api/desktop/redeem"
UPLOAD_PATH = "/api/tv/upload"
DEFAULT_TOKEN = "tvd1_fake-device-token-0123456789"
HOLD_LIMIT_SECONDS = 600


@dataclass
class Answer:
    status: int = 200
    body: bytes = b""
    content_type: str = "application/json"
    headers: dict = field(default_factory=dict)
    delay: float = 0.0  # seconds before the status line is sent
    body_delay: float = 0.0  # seconds between the head and the body
    hold: threading.Event = None  # the status line waits until the test sets it


@dataclass
class RecordedRequest:
    method: str
    path: str  # the request target as sent, query included
    headers: list  # (name, value) pairs in the order received
    body: bytes
    # time.monotonic() when the request arrived and when its answer began: a
    # client that waits for each answer never has two such spans overlap.
    received_at: float = 0.0
    answered_at: float = None

    def header(self, name):
        """The first value of the header, ASCII case ignored; None when absent."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    @property
    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.body)


def _as_bytes(body):
    if body is None:
        return b""
    if isinstance(body, bytes):
        return body
    if isinstance(body, str):
        return body.encode("utf-8")
    return json.dumps(body, separators=(",", ":")).encode("utf-8")


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, service, address, ssl_context):
        self.service = service
        self.ssl_context = ssl_context
        super().__init__(address, _Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a client that
        # refuses our certificate cannot stall the accepting loop.
        if self.ssl_context is not None:
            try:
                request = self.ssl_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                self.service._count_tls_failure()
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-answer (timeouts) is expected


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def _handle(self):
        received_at = time.monotonic()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        service = self.server.service
        path = self.path.split("?", 1)[0]
        answer = service._take_answer(path)
        request = RecordedRequest(self.command, self.path, list(self.headers.items()), body,
                                  received_at)
        service._record(request)
        if answer.delay:
            time.sleep(answer.delay)
        if answer.hold is not None:
            # Bounded, so that a test that never opens the gate leaves no
            # thread behind for ever.
            answer.hold.wait(HOLD_LIMIT_SECONDS)
        service._mark_answered(request)
        self.close_connection = True
        try:
            self.send_response(answer.status)
            if answer.content_type:
                self.send_header("Content-Type", answer.content_type)
            for name, value in answer.headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(answer.body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if answer.body_delay:
                self.wfile.flush()
                time.sleep(answer.body_delay)
            self.wfile.write(answer.body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = do_POST = do_PUT = do_DELETE = _handle


class FakeService:
    """The fake service. tls: None for http, else an ssl.SSLContext for the server.

    url: "http://127.0.0.1:PORT", or "https://localhost:PORT" over TLS (Wine's TLS
    matches certificates to host names, not to addresses).
    """

    def __init__(self, ssl_context=None):
        self._lock = threading.Lock()
        self._sticky = {}
        self._once = {}
        self._requests = []
        self._tls_failures = 0
        self._server = _Server(self, ("127.0.0.1", 0), ssl_context)
        port = self._server.server_address[1]
        self.url = f"https://localhost:{port}" if ssl_context else f"http://127.0.0.1:{port}"
        self.port = port
        self.answer(REDEEM_PATH, body={"token": DEFAULT_TOKEN})
        self.answer(UPLOAD_PATH, body={"status": "stored"})
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def answer(self, path, status=200, body=None, *, content_type="application/json",
               headers=None, delay=0.0, body_delay=0.0, hold=None, once=False):
        """Sets the answer for a path. body: str, bytes, or a JSON-able value.

        hold: a threading.Event; the answer waits until it is set (a gate the
        test opens once it has done what it must while the request is open).
        once=True queues an answer for the next request only; queued answers are
        used in order before the lasting one.
        """
        answer = Answer(status, _as_bytes(body), content_type, dict(headers or {}), delay,
                        body_delay, hold)
        with self._lock:
            if once:
                self._once.setdefault(path, []).append(answer)
            else:
                self._sticky[path] = answer

    def redirect(self, path, location, status=302, once=False):
        """Answers the path with a redirect to location (a path or a full URL)."""
        self.answer(path, status, b"", content_type=None, headers={"Location": location},
                    once=once)

    @property
    def requests(self):
        """Every request received so far, in order (a copy)."""
        with self._lock:
            return list(self._requests)

    def requests_to(self, path):
        return [r for r in self.requests if r.path.split("?", 1)[0] == path]

    @property
    def tls_failures(self):
        """Connections whose TLS handshake failed (a client that refused us)."""
        with self._lock:
            return self._tls_failures

    def clear(self):
        with self._lock:
            self._requests.clear()

    def _take_answer(self, path):
        with self._lock:
            queued = self._once.get(path)
            if queued:
                return queued.pop(0)
            return self._sticky.get(path) or Answer(404, _as_bytes({"error": "Not found"}))

    def _record(self, request):
        with self._lock:
            self._requests.append(request)

    def _mark_answered(self, request):
        with self._lock:
            request.answered_at = time.monotonic()

    def _count_tls_failure(self):
        with self._lock:
            self._tls_failures += 1


def server_ssl_context(cert_file, key_file):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    return context


class RefusingPort:
    """A port of 127.0.0.1 that refuses every connection: bound but never
    listening, so that no other process (a parallel test run) can take it
    while a test counts on the refusal."""

    def __init__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}"

    def close(self):
        self._socket.close()
