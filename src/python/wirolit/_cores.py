"""The cores each thread of a batch measures on. One picture alone spreads its decoding and sums
over every core its calling thread may use, so pictures measured side by side would fight for
the same cores and spend more processor time than they save; wirolit-measure -j therefore
holds each of its workers to a share of the cores. The threads of a local pool, and those of
the Dask workers that share one computer's cores, are held the same way while they measure.
Only the speed depends on it, never a result."""

from __future__ import annotations

import contextlib
import itertools
import os
import threading

_local = threading.local()
_next_index = itertools.count()


def process_cores() -> tuple[int, ...]:
    """The cores the process may use (its main thread's affinity), in order."""
    return tuple(sorted(os.sched_getaffinity(os.getpid())))


@contextlib.contextmanager
def held_to_share(slot: tuple[int, int] | None):
    """Holds the calling thread, slot = (index, threads) among the threads that measure on the
    process's cores, to every threads-th of those cores while the block runs, as
    wirolit-measure's workers are held; afterwards the thread has its cores back. None, or a
    single thread, holds nothing."""
    if slot is None or slot[1] <= 1:
        yield
        return
    index, threads = slot
    cores = process_cores()
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, set(cores[index % len(cores) :: threads]))
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


def pool_initializer(threads: int):
    """An initializer for a pool of `threads` threads that gives each its own index; slot() in
    the pool's tasks then says which share of the cores the thread has."""
    indices = itertools.count()

    def start():
        _local.slot = (next(indices) % threads, threads)

    return start


def slot() -> tuple[int, int] | None:
    """The calling pool thread's (index, threads), set by pool_initializer."""
    return getattr(_local, "slot", None)


def worker_shares(client) -> dict[str, tuple[int, int, int]]:
    """For each worker of a dask.distributed client: the first index of its threads among the
    threads of the workers on the same computer with the same cores, its threads, and the
    number of those threads in all."""
    workers = client.scheduler_info()["workers"]
    cores = client.run(process_cores)
    taken: dict[tuple, int] = {}
    firsts = {}
    for address in sorted(workers):
        if address not in cores:
            continue
        group = (workers[address]["host"], tuple(cores[address]))
        threads = workers[address]["nthreads"]
        firsts[address] = (taken.get(group, 0), threads, group)
        taken[group] = taken.get(group, 0) + threads
    return {a: (first, threads, taken[group]) for a, (first, threads, group) in firsts.items()}


def worker_slot(shares: dict[str, tuple[int, int, int]]) -> tuple[int, int] | None:
    """The calling Dask worker thread's (index, threads) among the threads on its computer's
    cores, or None for a worker that started after `shares` was made (a nanny's new process)."""
    from distributed import get_worker

    entry = shares.get(get_worker().address)
    if entry is None:
        return None
    first, threads, total = entry
    if not hasattr(_local, "worker_index"):
        _local.worker_index = next(_next_index)
    return first + _local.worker_index % threads, total
