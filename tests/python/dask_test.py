"""wirolit.dask without a cluster: on this computer's threads, the same frame as wirolit-measure's
CSV report of the same files, and the options checked before anything is measured."""

import pandas
import pytest

import wirolit.dask
from support import command_line_frame


def test_local_threads_give_the_command_lines_frame(batch):
    frame = wirolit.dask.measure_files(batch, threshold="auto", axis="vertical")
    expected = command_line_frame(batch, "-t", "auto", "--axis", "vertical")
    pandas.testing.assert_frame_equal(frame, expected)
    small = wirolit.dask.measure_many(batch[5:12], batch_size=2, bodies="each")
    pandas.testing.assert_frame_equal(small, command_line_frame(batch[5:12], "--bodies", "each"))


@pytest.mark.parametrize("options, error, name", [
    (dict(threshold=900), ValueError, "--threshold"),
    (dict(jobs=3), TypeError, "jobs"),
    (dict(batch_size=0), ValueError, "batch_size"),
])
def test_wrong_options(batch, options, error, name):
    with pytest.raises(error, match=name):
        wirolit.dask.measure_files(batch, **options)


def test_wrong_paths():
    with pytest.raises(TypeError, match="paths"):
        wirolit.dask.measure_files(["a.jpg", 3])
