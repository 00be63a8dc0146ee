"""The summary of an integration run from its pytest JUnit reports (scripts/test
runs the integration tests in two parts, so pytest's own --durations would
give two lists): the slowest tests, setup, call and teardown together, slowest
first; then one closing line with the counts of both parts together. A skipped
test makes it exit with 1, naming the test: in the test run nothing may pass
unrun.

    run_summary.py COUNT REPORT.xml...
"""
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def test_times(report: Path):
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError):
        return []  # a part that never ran leaves no report
    return [(float(case.get("time", 0)), f"{case.get('classname')}::{case.get('name')}")
            for case in root.iter("testcase")]


def skipped_tests(report: Path):
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    return [f"{case.get('classname')}::{case.get('name')}" for case in root.iter("testcase")
            if case.find("skipped") is not None]


def outcome_counts(report: Path):
    """(passed, failed, skipped) of one report; failed counts errors too."""
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError):
        return 0, 0, 0
    suites = [root] if root.tag == "testsuite" else list(root.iter("testsuite"))
    total = failed = skipped = 0
    for suite in suites:
        total += int(suite.get("tests", 0))
        failed += int(suite.get("failures", 0)) + int(suite.get("errors", 0))
        skipped += int(suite.get("skipped", 0))
    return total - failed - skipped, failed, skipped


def main(count, reports):
    times = sorted((t for report in reports for t in test_times(Path(report))), reverse=True)
    if times:
        print(f"\nthe {min(count, len(times))} slowest integration tests "
              "(setup, call and teardown):")
        for seconds, name in times[:count]:
            print(f"{seconds:8.2f} s  {name}")
    counts = [outcome_counts(Path(report)) for report in reports]
    passed, failed, skipped = (sum(c[i] for c in counts) for i in range(3))
    for name in (n for report in reports for n in skipped_tests(Path(report))):
        print(f"skipped, which fails the run: {name}")
    print(f"\nintegration: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if skipped else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2:]))
