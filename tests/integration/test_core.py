"""Start-up, command line, headless run, data folder and log, under Wine."""
import re
import time

import pytest

from harness import LOG_LINE, log_time, winpath

START = "Tolvane desktop 0.1.0 starting"


def test_headless_run_logs_the_start_line_first_and_ends_with_0(tolvane):
    result = tolvane.run("--sync-once")
    assert result.returncode == 0, result.stderr
    assert result.messages()[0] == START
    for line in result.log_lines:
        assert LOG_LINE.match(line), line
    assert re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \+0000 \[INFO\] ", result.log_lines[0])


@pytest.mark.parametrize("args", [
    [],
    ["--root", "D:\\Games"],
    ["--watch-seconds", "abc"],
    ["--watch-seconds", "-5"],
    ["--watch-seconds", "1 2"],
    ["--watch-seconds", ""],
    ["--watch-seconds", "18446744073709551616"],
    ["--pair"],
    ["--Sync-Once", "--detect-json=x.json"],
])
def test_arguments_that_mean_a_tray_run(bare_tolvane, args):
    # Without a display a tray run stops at once, and says why.
    result = bare_tolvane.run(*args)
    assert result.returncode == 101
    assert result.stderr.startswith("error while running Tolvane: ")
    assert result.messages()[0] == START
    assert not any(m.startswith(("headless:", "detect:")) for m in result.messages())
    assert not (bare_tolvane.data_dir / "config.json").exists()


@pytest.mark.parametrize("given, seconds", [("0", 0), ("+2", 2)])
def test_watch_seconds_waits_that_long_and_the_extra_moment(tolvane, given, seconds):
    result = tolvane.run("--watch-seconds", given)
    ended = time.time()
    assert result.returncode == 0
    # Timed from the program's own line, so that Wine's start-up counts for nothing.
    watching = log_time(result.log_lines, rf"^headless: watching for {seconds}s$")
    assert ended - watching >= seconds + 0.7


def test_report_into_a_missing_folder_writes_nothing_and_still_ends_with_0(tolvane, tmp_path):
    target = tmp_path / "missing" / "report.json"
    result = tolvane.run("--detect-json", winpath(target))
    assert result.returncode == 0
    assert not target.exists()
    assert not (tmp_path / "missing").exists()
    assert not any("report" in m for m in result.messages())


def test_report_path_that_looks_like_an_option_is_taken_as_given(tolvane, tmp_path):
    result = tolvane.run("--detect-json", "--sync-once", cwd=tmp_path)
    assert result.returncode == 0
    assert (tmp_path / "--sync-once").is_file()


def test_failed_steps_still_end_with_0_in_their_fixed_order(tolvane):
    result = tolvane.run("--watch-seconds", "0", "--sync-once", "--pair", "x",
                         "--detect-json", winpath(tolvane.workdir / "r.json"))
    assert result.returncode == 0
    messages = result.messages()
    failed = [i for i, m in enumerate(messages) if m.startswith("headless: pair failed: ")]
    watching = messages.index("headless: watching for 0s")
    assert failed and failed[0] < watching
    assert (tolvane.workdir / "r.json").is_file()


def test_unset_local_app_data_puts_the_data_folder_in_the_system_temp_folder(tolvane, wine_prefix):
    result = tolvane.run("--sync-once", win_env={"LOCALAPPDATA": None, "TEMP": winpath(tolvane.workdir / "temp"),
                                                 "TMP": winpath(tolvane.workdir / "temp")})
    assert result.returncode == 0
    log = tolvane.workdir / "temp" / "Tolvane" / "logs" / "tolvane.log"
    assert log.is_file()
    assert START in log.read_text()


def test_empty_local_app_data_gives_a_relative_data_folder(tolvane, tmp_path):
    work = tmp_path / "cwd"
    work.mkdir()
    result = tolvane.run("--sync-once", win_env={"LOCALAPPDATA": ""}, cwd=work)
    assert result.returncode == 0
    assert (work / "Tolvane" / "logs" / "tolvane.log").is_file()


def test_rotation_at_the_size_limit(tolvane):
    logs = tolvane.data_dir / "logs"
    logs.mkdir(parents=True)
    (logs / "tolvane.log.1").write_text("older")
    (logs / "tolvane.log").write_bytes(b"a" * 5_000_000)
    tolvane.run("--sync-once")
    # Exactly 5,000,000 bytes stay: the start line is appended to the same file
    # (which a later line of the same run may then rotate).
    grown = [p for p in logs.iterdir() if p.read_bytes().startswith(b"a" * 5_000_000)]
    assert len(grown) == 1
    assert grown[0].read_bytes()[5_000_000:].split(b"\n")[0].endswith(START.encode())

    (logs / "tolvane.log").write_bytes(b"b" * 5_000_001)
    result = tolvane.run("--sync-once")
    assert (logs / "tolvane.log.1").read_bytes() == b"b" * 5_000_001
    assert result.log_lines[0].endswith(START)
    assert sorted(p.name for p in logs.iterdir()) == ["tolvane.log", "tolvane.log.1"]
