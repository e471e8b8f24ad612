"""The GIL is let go while a picture is read and measured, so that threads measure in parallel,
and Ctrl-C stops a long call."""

import concurrent.futures
import os
import signal
import threading
import time
import unittest

import numpy as np

import wirolit
from support import discs_picture, samples, write_bmp

THREADS = 8


class ThreadsTest(unittest.TestCase):
    def test_threads_measure_in_parallel(self):
        paths = []
        for i in range(64):
            path = os.path.join(samples(), f"discs-{i}.bmp")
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
        self.assertEqual(parallel, serial)
        cores = len(os.sched_getaffinity(0))
        load = os.getloadavg()[0]
        print(f"\n{3 * len(paths)} pictures: 1 thread {one:.3f} s, {THREADS} threads {many:.3f} s, "
              f"speed-up {one / many:.2f} on {cores} cores, load {load:.1f}")
        # With the GIL held the threads would take turns, about 1 x. How near 8 x they come is a
        # speed figure for a quiet machine (the README gives it); here, beside the other tests'
        # load, the threads only have to be plainly parallel.
        wanted = 2.5 if cores >= THREADS + 2 else 1.5
        self.assertGreaterEqual(one / many, wanted)

    def test_ctrl_c_stops_a_long_call(self):
        # 2^28 pixels in 8192 columns one pixel apart: labelling them takes seconds.
        mask = np.zeros((16384, 16384), bool)
        mask[:, 1::2] = True
        sent = []

        def interrupt():
            sent.append(time.perf_counter())
            os.kill(os.getpid(), signal.SIGINT)

        for call in [lambda: wirolit.measure(mask, bodies="each", max_bodies=10**6),
                     lambda: wirolit.measure(np.repeat(mask[:, :, None], 3, 2)[:8192], threshold=200)]:
            sent.clear()
            start = time.perf_counter()
            timer = threading.Timer(0.3, interrupt)
            timer.start()
            try:
                call()
                ended = time.perf_counter()
                time.sleep(1)
                self.fail(f"the call ended after {ended - start:.2f} s, before the interrupt")
            except KeyboardInterrupt:
                stopped = time.perf_counter()
            timer.join()
            latency = stopped - sent[0]
            print(f"\nKeyboardInterrupt {latency * 1000:.0f} ms after SIGINT")
            self.assertLess(latency, 0.5)
        # The module measures again after an interruption.
        self.assertEqual(wirolit.measure(mask[:20, :20], bodies="each").bodies[0].pixels, 19)


if __name__ == "__main__":
    unittest.main()
