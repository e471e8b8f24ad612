"""Many pictures measured at once, a row a body as wirolit-measure's CSV report has them: on the
workers of a dask.distributed Client (one computer's LocalCluster, or a Slurm, PBS or Kubernetes
cluster through dask-jobqueue or dask-kubernetes), or on local threads without one."""

from __future__ import annotations

import concurrent.futures
import contextlib
import io
import itertools
import math
import os
import threading

import pandas

import wirolit

from . import _wirolit

__all__ = ["measure_files", "measure_many"]

# Tasks a worker thread gets at least, so that the slow and the fast even out and the last tasks
# leave few workers waiting; and the most pictures a task measures, so that a million pictures
# make a few thousand tasks.
_TASKS_PER_THREAD = 8
_MAX_BATCH = 1000


# The cores this process may use, as it started; the worker threads narrow their own.
_PROCESS_CORES = sorted(os.sched_getaffinity(0))
# The worker threads of this process, numbered as they first measure.
_thread_numbers = itertools.count()
_this_thread = threading.local()


def _shares_of_cores(workers: dict) -> dict:
    """For each worker of the scheduler's `workers` (scheduler_info()["workers"]), the number of
    its first thread among the worker threads of its host, its thread count, and the count of
    worker threads on the host."""
    hosts: dict = {}
    for address, worker in sorted(workers.items()):
        hosts.setdefault(worker["host"], []).append((address, worker["nthreads"]))
    shares = {}
    for on_host in hosts.values():
        total = sum(threads for _, threads in on_host)
        first = 0
        for address, threads in on_host:
            shares[address] = (first, threads, total)
            first += threads
    return shares


@contextlib.contextmanager
def _held_to_share_of_cores(shares: dict | None):
    """Holds the calling worker thread, the k-th of the host's n worker threads, to every n-th
    core from the k-th on, as wirolit-measure -j holds its workers: the core sizes its helper
    threads by the cores of the calling thread, so where every core has a picture of its own, a
    picture is measured on its own thread alone, the helpers' shared work costing more than it
    saves. The results are the same either way."""
    try:
        from distributed import get_worker

        share = (shares or {}).get(get_worker().address)
    except (ImportError, ValueError):
        share = None
    if share is None or share[2] < 2:
        yield
        return
    first, threads, total = share
    if not hasattr(_this_thread, "number"):
        _this_thread.number = next(_thread_numbers)
    held = _PROCESS_CORES[(first + _this_thread.number % threads) % len(_PROCESS_CORES) :: total]
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, held)
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


def _measure_batch(paths: list[str], arguments: list[str], shares: dict | None = None) -> str:
    """The CSV records of `paths`, one line a body (or a failed picture), in their order, on a
    Dask worker held to its share of its host's cores."""
    with _held_to_share_of_cores(shares):
        return "".join(_wirolit.report(path, arguments)[1] for path in paths)


def _batches(paths: list[str], threads: int, batch_size: int | None) -> list[list[str]]:
    size = batch_size or max(1, min(_MAX_BATCH, math.ceil(len(paths) / (_TASKS_PER_THREAD * threads))))
    return [paths[i : i + size] for i in range(0, len(paths), size)]


def measure_files(paths, client=None, batch_size: int | None = None, **options) -> pandas.DataFrame:
    """measure_files(paths, client=None, batch_size=None, **options) -> pandas.DataFrame

    Measures every picture of `paths` (str or os.PathLike) with the keyword options of
    wirolit.measure and gives wirolit-measure's --format csv report as a frame: the same
    columns with their dotted names (centroid_px.x, principal_axes.0.moment_kgm2, ...), a row a
    body, in the order of `paths`. A picture that cannot be measured gives its row with ok False
    and the command line's text in error, as the command line does.

    With a dask.distributed Client the pictures are measured on its workers, batch_size
    pictures to a task (by default about eight tasks for each worker thread, at most 1000
    pictures a task), each worker thread held to its share of its host's cores as
    wirolit-measure -j holds its workers; without one, on this computer's threads. The workers
    must import wirolit.
    """
    paths = [wirolit._picture_argument(p) for p in paths]
    for path in paths:
        if not isinstance(path, str):
            raise TypeError(f"paths: each a str or os.PathLike, not {type(path).__name__}")
    if batch_size is not None and (not isinstance(batch_size, int) or batch_size < 1):
        raise ValueError(f"batch_size: {batch_size!r} is not a whole number of at least 1")
    arguments = wirolit._arguments("measure_files", options) + ["--format", "csv"]
    header = _wirolit.check_arguments(arguments)
    if client is None:
        threads = os.cpu_count() or 1
        batches = _batches(paths, threads, batch_size)
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            texts = list(pool.map(lambda batch: _measure_batch(batch, arguments), batches))
    else:
        workers = client.scheduler_info()["workers"]
        threads = max(1, sum(worker["nthreads"] for worker in workers.values()))
        batches = _batches(paths, threads, batch_size)
        futures = client.map(_measure_batch, batches, arguments=arguments,
                             shares=_shares_of_cores(workers), pure=False)
        texts = client.gather(futures)
    return pandas.read_csv(io.StringIO(header + "".join(texts)), dtype={"file": str, "error": str})


measure_many = measure_files
