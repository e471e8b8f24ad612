"""wirolit.dask without a cluster: on this computer's threads, the same frame as wirolit-measure's
CSV report of the same files, and the options checked before anything is measured."""

import io
import subprocess

import pandas
import pytest

import wirolit.dask
from support import MEASURE, command_line_frame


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


def test_every_cell_is_the_command_lines_number(batch):
    """Each float is the double whose shortest text the command line wrote, not the nearest
    guess of a quick parser: the frame equals the report read exactly, cell for cell."""
    result = subprocess.run([MEASURE, "-q", "--format", "csv", "--bodies", "each",
                             "--pixel-size", "0.000127", *batch], capture_output=True, text=True)
    expected = pandas.read_csv(io.StringIO(result.stdout), dtype={"file": str, "error": str},
                               float_precision="round_trip")
    frame = wirolit.dask.measure_files(batch, bodies="each", pixel_size=0.000127)
    pandas.testing.assert_frame_equal(frame, expected, check_exact=True)
