"""The GIL is let go while a picture is read and measured, so that threads measure in parallel,
and Ctrl-C stops a long call, in the core's loops and in the JPEG decoder alike."""

import concurrent.futures
import os
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

import wirolit
from support import discs_picture, write_bmp

THREADS = 8


def test_threads_measure_in_parallel(tmp_path):
    paths = []
    for i in range(64):
        path = str(tmp_path / f"discs-{i}.bmp")
        write_bmp(path, discs_picture(1000, 1000, i))
        paths.append(path)

    def measure(path):
        return wirolit.measure(path, bodies="largest", max_bodies=10**6)

    def run(threads):
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            results = list(pool.map(measure, paths * 3))
        return time.perf_counter() - start, [r.to_dict() for r in results]

    run(THREADS)
    one, serial = min(run(1) for _ in range(5))
    many, parallel = min(run(THREADS) for _ in range(5))
    assert parallel == serial
    cores = len(os.sched_getaffinity(0))
    load = os.getloadavg()[0]
    print(f"\n{3 * len(paths)} pictures: 1 thread {one:.3f} s, {THREADS} threads {many:.3f} s, "
          f"speed-up {one / many:.2f} on {cores} cores, load {load:.1f}")
    # With the GIL held the threads would take turns, about 1 x. How near 8 x they come is a
    # speed figure for a quiet machine (the README gives it); here, beside the other tests'
    # load, the threads only have to be plainly parallel.
    wanted = 2.5 if cores >= THREADS + 2 else 1.5
    assert one / many >= wanted


# 2^28 pixels in 8192 columns one pixel apart: labelling them takes seconds.
_MASK = np.zeros((16384, 16384), bool)
_MASK[:, 1::2] = True


@pytest.fixture(scope="module")
def huge_gray_jpeg(tmp_path_factory):
    """A 16000 x 16000 gray JPEG of diagonal stripes: its decoding alone takes seconds."""
    side = 16000
    rows = (np.arange(8 * side, dtype=np.uint32) * 3 % 256).astype(np.uint8)
    picture = np.lib.stride_tricks.as_strided(rows, (side, side), (7, 1))
    path = str(tmp_path_factory.mktemp("huge") / "stripes.jpg")
    subprocess.run(["cjpeg", "-grayscale", "-outfile", path],
                   input=b"P5 %d %d 255\n" % (side, side) + picture.tobytes(), check=True)
    return path


@pytest.mark.parametrize("call", [
    lambda jpeg: wirolit.measure(_MASK, bodies="each", max_bodies=10**6),
    lambda jpeg: wirolit.measure(np.repeat(_MASK[:, :, None], 3, 2)[:8192], threshold=200),
    lambda jpeg: wirolit.measure(jpeg, threshold=382),
], ids=["mask", "rgb array", "gray jpeg"])
def test_ctrl_c_stops_a_long_call(call, huge_gray_jpeg):
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    start = time.perf_counter()
    timer = threading.Timer(0.3, interrupt)
    timer.start()
    try:
        call(huge_gray_jpeg)
        ended = time.perf_counter()
        time.sleep(1)
        pytest.fail(f"the call ended after {ended - start:.2f} s, before the interrupt")
    except KeyboardInterrupt:
        stopped = time.perf_counter()
    timer.join()
    latency = stopped - sent[0]
    print(f"\nKeyboardInterrupt {latency * 1000:.0f} ms after SIGINT")
    assert latency < 0.5
    # The module measures again after an interruption.
    assert wirolit.measure(_MASK[:20, :20], bodies="each").bodies[0].pixels == 19
