"""A tray run of tolvane.exe whose page commands are called straight through its
page host's bridge, with the run's key, the way the page's script calls them
(no browser): every answer and every event the page would get can be read.

    app = start_tray_with_bridge(tolvane, wine_prefix, tmp_path, config={...})
    app.host.invoke("pair_status")   # {"ok": True, "value": {...}}
    events = app.listen("upload-status")
"""
import json
import threading

from page_fixture import start_tray_run
from shell_fixture_run import Host


class EventTap:
    """One page's event stream, read on a thread of its own."""

    def __init__(self, host, event):
        assert host.call("events", "listen", {"event": event}) == {"ok": True, "value": None}
        self._conn, self._stream = host.open_events()
        self._lock = threading.Lock()
        self._lines = []
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        try:
            for line in self._stream.fp:
                with self._lock:
                    self._lines.append(line.decode("utf-8", "replace"))
        except (OSError, ValueError):
            pass

    def messages(self):
        """The events received so far, parsed."""
        with self._lock:
            lines = list(self._lines)
        return [json.loads(line[len("data: "):]) for line in lines if line.startswith("data: ")]

    def text(self):
        with self._lock:
            return "".join(self._lines)

    def close(self):
        self._stream.close()
        self._conn.close()


class TrayBridge:
    def __init__(self, running, host):
        self.running = running
        self.host = host
        self.taps = []

    def listen(self, event):
        tap = EventTap(self.host, event)
        self.taps.append(tap)
        return tap

    def close(self):
        for tap in self.taps:
            tap.close()
        self.running.kill()


def start_tray_with_bridge(tolvane, wine_prefix, tmp_path, config=None, api_base=None,
                           page_id="bridge-test-page-0001"):
    """Starts the tray run (with config.json written first, when given) and
    returns once its page host has handed out the page's address."""
    run = start_tray_run(tolvane, wine_prefix, tmp_path, config, api_base)
    return TrayBridge(run.running, Host(run.port, run.key, page=page_id))
