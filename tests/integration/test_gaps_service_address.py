"""Where the program sends the device token, and to whom: the built-in service
address it ships with, and a server whose certificate names another host."""

from fake_service_fixture import (  # noqa: F401
    FakeService,
    _TlsMaterial,
    fake_service_factory,
    fake_service_https,
    server_ssl_context,
)
from certificates import sign_server_certificate  # noqa: E402 (its folder comes with the above)
from tray_bridge import start_tray_with_bridge

ALL_DRIVES = [chr(c) for c in range(ord("C"), ord("Z") + 1)]


def test_without_an_api_base_the_program_aims_at_the_https_service(tolvane, wine_prefix,
                                                                   tmp_path):
    app = start_tray_with_bridge(tolvane, wine_prefix, tmp_path,
                                 config={"skipDrives": ALL_DRIVES})
    assert app.host.invoke("pair_status") == {
        "ok": True, "value": {"linked": False, "server": "https://tolvane.app"}}


def serve_with_certificate_for(host, tmp_path):
    """A fake service on localhost whose certificate, from the authority that the
    fake_service_https fixture puts into the trust store, names host."""
    authority = _TlsMaterial.certificate("trusted").ca_cert
    folder = tmp_path / host
    folder.mkdir()
    certificate = sign_server_certificate(folder, authority, host)
    return FakeService(server_ssl_context(certificate.cert, certificate.key))


def test_a_certificate_of_the_trusted_authority_for_another_host_is_refused(
        tolvane, tmp_path, fake_service_https):
    # Both certificates come from the trusted authority and differ only in the
    # host they name: only the one for the host the program asked for will do.
    with serve_with_certificate_for("localhost", tmp_path) as genuine:
        result = tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": genuine.url})
        assert len(genuine.requests) == 1
    assert any(m.startswith("pair: linked as ") for m in result.messages("INFO"))
    (tolvane.data_dir / "device.bin").unlink()

    with serve_with_certificate_for("elsewhere.test", tmp_path) as impostor:
        result = tolvane.run("--pair", "ABCD-EFGH", env={"TOLVANE_API_BASE": impostor.url})
        assert impostor.requests == []
    warnings = result.messages("WARN")
    assert [m for m in warnings if m.startswith("pair: network error: ")], warnings
    assert any(m.startswith(f"headless: pair failed: Could not reach {impostor.url}: ")
               for m in warnings), warnings
    assert not (tolvane.data_dir / "device.bin").exists()
