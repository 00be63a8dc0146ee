"""Prints the slowest tests of one or more pytest JUnit reports (scripts/test
runs the integration tests in two parts, so pytest's own --durations would
give two lists): setup, call and teardown together, slowest first.

    slowest_tests.py COUNT REPORT.xml...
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


def main(count, reports):
    times = sorted((t for report in reports for t in test_times(Path(report))), reverse=True)
    if not times:
        return
    print(f"\nthe {min(count, len(times))} slowest integration tests (setup, call and teardown):")
    for seconds, name in times[:count]:
        print(f"{seconds:8.2f} s  {name}")


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2:])
