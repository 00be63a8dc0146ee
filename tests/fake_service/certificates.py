"""Test certificate authorities and server certificates for localhost, made with
the openssl command at test time (no key is ever committed), and the system
trust store entry that lets Wine's TLS verify them for real."""

import fcntl
import os
import subprocess
import uuid
from dataclasses import dataclass
from pathlib import Path

TRUST_DIR = Path("/usr/local/share/ca-certificates")
TRUST_PREFIX = "tolvane-test-ca-"
_TRUST_LOCK = "/tmp/tolvane-test-ca-trust.lock"

SERVER_EXTENSIONS = """\
subjectAltName={names}
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
"""


@dataclass
class ServerCertificate:
    ca_cert: Path  # the authority that signed it
    cert: Path
    key: Path


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_server_certificate(folder, name):
    """A fresh CA and a certificate for localhost that it signed, in folder/name."""
    out = Path(folder) / name
    out.mkdir(parents=True)
    ca_subject = f"/CN=Tolvane Test CA {name} {uuid.uuid4().hex[:8]}"
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
             "ca.crt", "-days", "2", "-subj", ca_subject,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=out)
    return sign_server_certificate(out, out / "ca.crt", "localhost",
                                   "DNS:localhost,IP:127.0.0.1")


def sign_server_certificate(out, ca_cert, host, names=None):
    """A certificate for host (subject names: names, else DNS:host) signed by the
    CA whose key lies beside ca_cert as ca.key; written to out/server.*."""
    ca_cert = Path(ca_cert)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
             "server.csr", "-subj", f"/CN={host}", cwd=out)
    (Path(out) / "server.ext").write_text(SERVER_EXTENSIONS.format(names=names or f"DNS:{host}"))
    _openssl("x509", "-req", "-in", "server.csr", "-CA", str(ca_cert), "-CAkey",
             str(ca_cert.parent / "ca.key"), "-CAcreateserial", "-out", "server.crt", "-days",
             "2", "-sha256", "-extfile", "server.ext", cwd=out)
    return ServerCertificate(ca_cert, Path(out) / "server.crt", Path(out) / "server.key")


def _update_trust_store():
    with open(_TRUST_LOCK, "w") as lock:
        # Several test runs may share the machine: one update at a time.
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run(["update-ca-certificates"], check=True, capture_output=True)


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _remove_stale_entries():
    """Entries left by test runs that died before they could remove them."""
    for entry in TRUST_DIR.glob(TRUST_PREFIX + "*.crt"):
        pid = entry.name[len(TRUST_PREFIX):].split("-", 1)[0]
        if pid.isdigit() and not _pid_alive(int(pid)):
            entry.unlink(missing_ok=True)


class TrustedCa:
    """Adds a CA certificate to the system trust store until remove()."""

    def __init__(self, ca_cert):
        _remove_stale_entries()
        self.entry = TRUST_DIR / f"{TRUST_PREFIX}{os.getpid()}-{uuid.uuid4().hex[:8]}.crt"
        TRUST_DIR.mkdir(parents=True, exist_ok=True)
        self.entry.write_bytes(Path(ca_cert).read_bytes())
        _update_trust_store()

    def remove(self):
        self.entry.unlink(missing_ok=True)
        _update_trust_store()
