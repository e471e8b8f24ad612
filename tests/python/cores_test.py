"""The share of the cores each thread of a batch measures on."""

import os
import threading
import unittest

from wirolit import _cores


class FakeClient:
    """The two calls worker_shares makes of a dask.distributed Client."""

    def __init__(self, workers, cores):
        self._workers = workers
        self._cores = cores

    def scheduler_info(self):
        return {"workers": self._workers}

    def run(self, function):
        return self._cores


class CoresTest(unittest.TestCase):
    def test_a_thread_is_held_to_its_share_and_given_its_cores_back(self):
        cores = _cores.process_cores()
        seen = {}

        def measure(index, threads):
            before = os.sched_getaffinity(0)
            with _cores.held_to_share((index, threads)):
                seen[index, threads] = os.sched_getaffinity(0)
            self.assertEqual(os.sched_getaffinity(0), before)

        # More threads than cores share a core each; one thread, or none given, keeps them all.
        cases = [(0, 2), (1, 2), (len(cores) + 1, len(cores) + 3), (0, 1)]
        for index, threads in cases:
            thread = threading.Thread(target=measure, args=(index, threads))
            thread.start()
            thread.join()
        if len(cores) >= 2:
            self.assertEqual(seen[0, 2] | seen[1, 2], set(cores))
            self.assertFalse(seen[0, 2] & seen[1, 2])
        self.assertEqual(seen[len(cores) + 1, len(cores) + 3], {cores[1 % len(cores)]})
        self.assertEqual(seen[0, 1], set(cores))
        with _cores.held_to_share(None):
            self.assertEqual(os.sched_getaffinity(0), set(cores))

    def test_workers_on_the_same_cores_take_consecutive_slots(self):
        workers = {
            "tcp://a:2": {"host": "a", "nthreads": 2},
            "tcp://a:1": {"host": "a", "nthreads": 1},
            "tcp://a:3": {"host": "a", "nthreads": 4},
            "tcp://b:1": {"host": "b", "nthreads": 3},
            "tcp://a:9": {"host": "a", "nthreads": 1},
        }
        # Two jobs on host a with cores of their own, and one worker that started after run().
        cores = {"tcp://a:1": (0, 1), "tcp://a:2": (0, 1), "tcp://a:3": (2, 3),
                 "tcp://b:1": (0, 1, 2, 3)}
        self.assertEqual(_cores.worker_shares(FakeClient(workers, cores)), {
            "tcp://a:1": (0, 1, 3),
            "tcp://a:2": (1, 2, 3),
            "tcp://a:3": (0, 4, 4),
            "tcp://b:1": (0, 3, 3),
        })


if __name__ == "__main__":
    unittest.main()
