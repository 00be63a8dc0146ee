"""Temporary files that a process killed mid-write left in the data folder are
removed at the next start, in both runs, and nothing else is."""
import pytest

# No process has this id: Windows ids are far smaller, Wine's smaller still.
GONE = 4000000000


@pytest.mark.parametrize("args", [["--sync-once"], []], ids=["headless", "tray"])
def test_leftovers_of_a_gone_writer_are_removed_at_start(bare_tolvane, args):
    data = bare_tolvane.data_dir
    data.mkdir(parents=True)
    leftovers = [f"upload-state.json.{GONE}-0.tmp", f"config.json.{GONE}-7.tmp"]
    others = [f"upload-state.json.{GONE}.tmp", f"notes.txt.{GONE}-0.tmp",
              f"device.bin.{GONE}-0.tmp.part"]
    for name in leftovers + others:
        (data / name).write_bytes(b'{\n  "sent": {')

    bare_tolvane.run(*args)

    assert sorted(p.name for p in data.iterdir() if p.is_file()) == sorted(others)
    messages = bare_tolvane.log_lines()
    assert any(m.endswith("[INFO] upload: removed a leftover temporary file " + leftovers[0])
               for m in messages), messages
    assert any(m.endswith("[INFO] config: removed a leftover temporary file " + leftovers[1])
               for m in messages), messages
