"""wirolit.dask on a real LocalCluster of worker processes: the same frame as wirolit-measure's
CSV report of the same files."""

import io
import os
import subprocess
import unittest

import numpy as np
import pandas

import wirolit.dask
from support import MEASURE, discs_picture, samples, write_bmp


def command_line_frame(paths, *arguments):
    result = subprocess.run([MEASURE, "-q", "--format", "csv", *arguments, *paths],
                            capture_output=True, text=True)
    return pandas.read_csv(io.StringIO(result.stdout), dtype={"file": str, "error": str})


class DaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.paths = []
        for i in range(60):
            path = os.path.join(samples(), f"batch-{i}.bmp")
            write_bmp(path, discs_picture(300, 200, i))
            cls.paths.append(path)
        blank = os.path.join(samples(), "batch-blank.bmp")
        write_bmp(blank, np.full((20, 30, 3), 255, np.uint8))
        cls.paths[7:7] = [blank, os.path.join(samples(), "batch-missing.bmp")]

    def test_a_local_cluster_gives_the_command_lines_frame(self):
        from distributed import Client, LocalCluster

        options = dict(bodies="each", min_pixels=20, pixel_size=0.001, areal_density=2)
        arguments = ["--bodies", "each", "--min-pixels", "20", "--pixel-size", "0.001",
                     "--areal-density", "2"]
        expected = command_line_frame(self.paths, *arguments)
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            frame = wirolit.dask.measure_files(self.paths, client=client, **options)
            small = wirolit.dask.measure_many(self.paths[:5], client=client, batch_size=2)
        pandas.testing.assert_frame_equal(frame, expected)
        self.assertGreater(len(frame), len(self.paths))
        failed = frame[~frame["ok"]]
        self.assertEqual(list(failed["file"]), self.paths[7:9])
        self.assertTrue(failed["error"].str.startswith(("no body found", "Cannot open file")).all())
        pandas.testing.assert_frame_equal(small, command_line_frame(self.paths[:5]))

    def test_local_threads_without_a_client(self):
        frame = wirolit.dask.measure_files(self.paths, threshold="auto", axis="vertical")
        pandas.testing.assert_frame_equal(
            frame, command_line_frame(self.paths, "-t", "auto", "--axis", "vertical"))
        with self.assertRaisesRegex(ValueError, "--threshold"):
            wirolit.dask.measure_files(self.paths, threshold=900)
        with self.assertRaisesRegex(TypeError, "jobs"):
            wirolit.dask.measure_files(self.paths, jobs=3)


if __name__ == "__main__":
    unittest.main()
