import pytest

from every_provider import KINDS
from subset_race import check_subset_race


@pytest.mark.parametrize("through_layer", [False, True], ids=["provider", "layer"])
@pytest.mark.parametrize("kind", KINDS)
def test_subset_changing_under_readers_of_every_provider(run_py, kind, through_layer):
    check_subset_race(run_py, kind, through_layer=through_layer)
