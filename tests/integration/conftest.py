import pytest

from harness import LAUNCHER_EXE, TOLVANE_EXE, Tolvane, XServer, end_prefix, make_prefix, \
    require_program


def pytest_collection_modifyitems(items):
    """The long tests go first, so that in a parallel run they start at once
    and the short ones fill the other workers around them, instead of one
    long test starting last and ending the run alone. A stable sort: every
    worker must see the same order."""
    items.sort(key=lambda item: item.get_closest_marker("long") is None)


@pytest.fixture(scope="session")
def x_server():
    require_program("Xvfb")
    server = XServer()
    yield server
    server.stop()


@pytest.fixture(scope="session")
def wine_prefix(x_server):
    for program in (TOLVANE_EXE, LAUNCHER_EXE):
        if not program.exists():
            pytest.exit(f"{program} is missing: build first (scripts/build)", returncode=1)
    prefix = make_prefix(x_server.name)
    yield prefix
    end_prefix(prefix)


@pytest.fixture
def tolvane(wine_prefix, tmp_path):
    t = Tolvane(wine_prefix, tmp_path)
    yield t
    t.end_all()


@pytest.fixture(scope="session")
def bare_prefix():
    """A prefix with no display at all, for what the program does without one."""
    prefix = make_prefix(None)
    yield prefix
    end_prefix(prefix)


@pytest.fixture
def bare_tolvane(bare_prefix, tmp_path):
    t = Tolvane(bare_prefix, tmp_path)
    yield t
    t.end_all()
