"""Many pictures measured at once, a row a body as wirolit-measure's CSV report has them: on the
workers of a dask.distributed Client (one computer's LocalCluster, or a Slurm, PBS or Kubernetes
cluster through dask-jobqueue or dask-kubernetes), or on local threads without one."""

from __future__ import annotations

import concurrent.futures
import io
import math
import os

import pandas

import wirolit

from . import _cores, _wirolit

__all__ = ["measure_files", "measure_many"]

# Tasks a worker thread gets at least, so that the slow and the fast even out and the last tasks
# leave few workers waiting; and the most pictures a task measures, so that a million pictures
# make a few thousand tasks.
_TASKS_PER_THREAD = 8
_MAX_BATCH = 1000


def _measure_batch(paths: list[str], arguments: list[tuple[str, str]], slot=None) -> str:
    """The CSV records of `paths`, one line a body (or a failed picture), in their order,
    measured on the thread's share of the cores where `slot` gives it."""
    with _cores.held_to_share(slot):
        return _wirolit.csv_records(paths, arguments)


def _measure_batch_on_worker(paths: list[str], arguments: list[tuple[str, str]],
                             shares: dict) -> str:
    return _measure_batch(paths, arguments, _cores.worker_slot(shares))


def _batches(paths: list[str], threads: int, batch_size: int | None) -> list[list[str]]:
    size = batch_size or max(1, min(_MAX_BATCH, math.ceil(len(paths) / (_TASKS_PER_THREAD * threads))))
    return [paths[i : i + size] for i in range(0, len(paths), size)]


def measure_files(paths, client=None, batch_size: int | None = None, **options) -> pandas.DataFrame:
    """measure_files(paths, client=None, batch_size=None, **options) -> pandas.DataFrame

    Measures every picture of `paths` (str or os.PathLike) with the keyword options of
    wirolit.measure and gives wirolit-measure's --format csv report as a frame: the same
    columns with their dotted names (centroid_px.x, principal_axes.0.moment_kgm2, ...), a row a
    body, in the order of `paths`, every number the command line's own double. A picture that
    cannot be measured gives its row with ok False
    and the command line's text in error, as the command line does.

    With a dask.distributed Client the pictures are measured on its workers, batch_size
    pictures to a task (by default about eight tasks for each worker thread, at most 1000
    pictures a task), each worker thread held to its share of its computer's cores as
    wirolit-measure -j holds its workers; without one, on this computer's threads, held the same
    way. The workers must import wirolit.
    """
    paths = [wirolit._picture_argument(p) for p in paths]
    for path in paths:
        if not isinstance(path, str):
            raise TypeError(f"paths: each a str or os.PathLike, not {type(path).__name__}")
    if batch_size is not None and (not isinstance(batch_size, int) or batch_size < 1):
        raise ValueError(f"batch_size: {batch_size!r} is not a whole number of at least 1")
    arguments = wirolit._arguments("measure_files", options)
    header = _wirolit.csv_header(arguments)
    if client is None:
        threads = os.cpu_count() or 1
        batches = _batches(paths, threads, batch_size)
        with concurrent.futures.ThreadPoolExecutor(
            threads, initializer=_cores.pool_initializer(threads)
        ) as pool:
            texts = list(
                pool.map(lambda batch: _measure_batch(batch, arguments, _cores.slot()), batches)
            )
    else:
        threads = max(1, sum(client.nthreads().values()))
        batches = _batches(paths, threads, batch_size)
        futures = client.map(
            _measure_batch_on_worker,
            batches,
            arguments=arguments,
            shares=_cores.worker_shares(client),
            pure=False,
        )
        texts = client.gather(futures)
    # Read back exactly: pandas' default reading of a float is not always the nearest double.
    return pandas.read_csv(io.StringIO(header + "".join(texts)), dtype={"file": str, "error": str},
                           float_precision="round_trip")


measure_many = measure_files
