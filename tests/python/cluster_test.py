"""wirolit.dask on a real LocalCluster of three worker processes: the same frame as
wirolit-measure's CSV report of the same files, the workers kept busy by tasks of several
pictures, and every picture measured once even when a worker process dies during the run."""

import os
import signal
import threading
import time

import pandas
import pytest

import wirolit.dask
from support import command_line_frame

distributed = pytest.importorskip("distributed")

WORKERS = 3
OPTIONS = dict(bodies="each", min_pixels=20, pixel_size=0.001, areal_density=2)
ARGUMENTS = ["--bodies", "each", "--min-pixels", "20", "--pixel-size", "0.001",
             "--areal-density", "2"]


def local_cluster():
    return distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                    dashboard_address=":0", worker_dashboard_address=None,
                                    silence_logs=50)


@pytest.fixture(scope="module")
def expected(batch):
    return command_line_frame(batch, *ARGUMENTS)


# The keys of the tasks already counted.
seen = set()


def idle_share(client, run):
    """The share of the workers' time during `run()` that they spent on no task: waiting for
    the scheduler, for their tasks' arguments, and for the call's start and end. The task
    stream's durations are the workers' own; its start times are corrected by the workers'
    clock offsets, too roughly on a busy machine to find the gaps between tasks."""
    began, start = time.time(), time.perf_counter()
    result = run()
    wall = time.perf_counter() - start
    stream = client.get_task_stream(start=began - 60)
    busy = sum(part["stop"] - part["start"] for task in stream if task["key"] not in seen
               for part in task["startstops"] if part["action"] == "compute")
    seen.update(task["key"] for task in stream)
    return result, 1 - busy / (wall * WORKERS), wall


@pytest.fixture(scope="module")
def client():
    with local_cluster() as cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(WORKERS, timeout=60)
        client.get_task_stream()
        client.run(lambda: __import__("wirolit.dask"))
        yield client


def test_a_local_cluster_gives_the_command_lines_frame(client, batch, expected):
    seen.update(task["key"] for task in client.get_task_stream())
    grouped = []
    for _ in range(3):
        frame, share, wall = idle_share(
            client, lambda: wirolit.dask.measure_files(batch, client=client, **OPTIONS))
        pandas.testing.assert_frame_equal(frame, expected)
        grouped.append((share, wall))
    _, one_a_task, one_wall = idle_share(
        client, lambda: wirolit.dask.measure_files(batch, client=client, batch_size=1, **OPTIONS))
    share, wall = min(grouped)
    print(f"\n{len(batch)} pictures on {WORKERS} workers: {wall:.3f} s and the workers idle "
          f"{share:.1%} of it in tasks of several pictures; {one_wall:.3f} s and idle "
          f"{one_a_task:.1%} in tasks of one")
    assert wall < one_wall
    assert share < one_a_task
    assert len(frame) > len(batch)
    failed = frame[~frame["ok"]]
    assert list(failed["file"]) == [batch[i] for i in (7, 8, 150, 299)]
    assert failed["error"].str.len().gt(0).all()


def held_cores(shares):
    with wirolit._cores.held_to_share(wirolit._cores.worker_slot(shares)):
        return set(os.sched_getaffinity(0))


def test_each_worker_measures_on_its_own_share_of_the_cores(client):
    workers = client.scheduler_info()["workers"]
    shares = wirolit._cores.worker_shares(client)
    held = [client.submit(held_cores, shares, workers=[w], pure=False).result(timeout=60)
            for w in workers]
    cores = os.sched_getaffinity(0)
    if len(cores) >= WORKERS:
        assert set.union(*held) == cores
        assert sum(map(len, held)) == len(cores)
    # Afterwards each thread runs on every core again.
    for w in workers:
        after = client.submit(lambda: os.sched_getaffinity(0), workers=[w], pure=False)
        assert after.result(timeout=60) == cores


def test_a_killed_worker_leaves_every_picture_measured_once(batch, expected):
    with local_cluster() as cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(WORKERS, timeout=60)
        client.get_task_stream()
        client.run(lambda: __import__("wirolit.dask"))
        pids = client.run(os.getpid)
        result = {}

        def run():
            try:
                result["frame"] = wirolit.dask.measure_files(batch, client=client,
                                                             batch_size=2, **OPTIONS)
            except BaseException as error:
                result["error"] = error

        caller = threading.Thread(target=run)
        caller.start()
        # The victim is killed while it measures, once some tasks have ended.
        deadline = time.monotonic() + 60
        victim = None
        while victim is None and time.monotonic() < deadline and caller.is_alive():
            processing = client.processing()
            done = client.run_on_scheduler(
                lambda dask_scheduler: sum(t.state == "memory"
                                           for t in dask_scheduler.tasks.values()))
            busy = [w for w in pids if processing.get(w)]
            if done >= 10 and busy:
                victim = busy[0]
                os.kill(pids[victim], signal.SIGKILL)
            else:
                time.sleep(0.005)
        assert victim is not None, "the run ended before a worker could be killed"
        killed_during_run = caller.is_alive()
        caller.join(120)
        assert not caller.is_alive(), "the run did not end after the kill"
        assert "error" not in result, result.get("error")
        assert killed_during_run
        # The victim's tasks that had ended were run again: their results died with it.
        computed = [task["key"] for task in client.get_task_stream()]
        rerun = len(computed) - len(set(computed))
        print(f"\nworker killed after {done} tasks; {rerun} tasks run again")
        assert rerun >= 1
        client.wait_for_workers(WORKERS, timeout=60)
        assert pids[victim] not in client.run(os.getpid).values()
    pandas.testing.assert_frame_equal(result["frame"], expected)
