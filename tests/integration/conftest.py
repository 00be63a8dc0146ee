import pytest

from harness import TOLVANE_EXE, Tolvane, end_prefix, make_prefix


@pytest.fixture(scope="session")
def wine_prefix():
    if not TOLVANE_EXE.exists():
        pytest.exit(f"{TOLVANE_EXE} is missing: build first (scripts/build)", returncode=1)
    prefix = make_prefix()
    yield prefix
    end_prefix(prefix)


@pytest.fixture
def tolvane(wine_prefix, tmp_path):
    t = Tolvane(wine_prefix, tmp_path)
    yield t
    t.end_all()
