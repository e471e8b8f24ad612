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


def scheduler_share(stream):
    """The share of each worker's time from its first task's start to its last one's end that
    it spent between tasks, waiting for the scheduler."""
    tasks = {}
    for task in stream:
        for part in task["startstops"]:
            if part["action"] == "compute":
                tasks.setdefault(task["worker"], []).append((part["start"], part["stop"]))
    waiting = spans = 0.0
    for times in tasks.values():
        times.sort()
        spans += times[-1][1] - times[0][0]
        waiting += sum(later[0] - earlier[1] for earlier, later in zip(times, times[1:]))
    return waiting / spans


def test_a_local_cluster_gives_the_command_lines_frame(batch, expected):
    with local_cluster() as cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(WORKERS, timeout=60)
        client.get_task_stream()
        client.run(lambda: __import__("wirolit.dask"))
        runs = []
        for _ in range(3):
            began, start = time.time(), time.perf_counter()
            frame = wirolit.dask.measure_files(batch, client=client, **OPTIONS)
            wall = time.perf_counter() - start
            pandas.testing.assert_frame_equal(frame, expected)
            stream = client.get_task_stream(start=began)
            busy = sum(part["stop"] - part["start"] for task in stream
                       for part in task["startstops"] if part["action"] == "compute")
            runs.append((scheduler_share(stream), wall, busy, len(stream)))
    share, wall, busy, tasks = min(runs)
    print(f"\n{len(batch)} pictures in {tasks} tasks on {WORKERS} workers: {wall:.3f} s, "
          f"{busy / len(batch) * 1000:.2f} ms a picture; between tasks {share:.1%} of the "
          f"workers' time, idle {1 - busy / (wall * WORKERS):.1%} of the whole call")
    assert share < 0.05
    assert len(frame) > len(batch)
    failed = frame[~frame["ok"]]
    assert list(failed["file"]) == [batch[i] for i in (7, 8, 150, 299)]
    assert failed["error"].str.len().gt(0).all()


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
