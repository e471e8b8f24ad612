"""What the module's tests share: wirolit-measure's own records and reports, and writers of
pictures from arrays."""

import io
import json
import os
import struct
import subprocess

import numpy as np
import pandas

MEASURE = os.environ["WIROLIT_MEASURE"]
MAKE_SAMPLES = os.environ["WIROLIT_MAKE_SAMPLES"]


def command_line_records(path, *arguments):
    """wirolit-measure's JSON records of one picture."""
    result = subprocess.run([MEASURE, "-q", "--format", "json", *arguments, path],
                            capture_output=True, text=True)
    return [json.loads(line) for line in result.stdout.splitlines()]


def command_line_frame(paths, *arguments):
    """wirolit-measure's CSV report of `paths` as a frame."""
    result = subprocess.run([MEASURE, "-q", "--format", "csv", *arguments, *paths],
                            capture_output=True, text=True)
    return pandas.read_csv(io.StringIO(result.stdout), dtype={"file": str, "error": str})


def write_bmp(path, rgb):
    """A 24-bit BMP of an H x W x 3 uint8 RGB array."""
    height, width, _ = rgb.shape
    stride = (3 * width + 3) // 4 * 4
    rows = np.zeros((height, stride), np.uint8)
    rows[:, : 3 * width] = rgb[::-1, :, ::-1].reshape(height, 3 * width)
    header = struct.pack("<2sIHHI", b"BM", 54 + rows.size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, rows.size, 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows.tobytes())


def discs_picture(width, height, seed, discs=12, specks=0.04):
    """White with dark discs at random places and dark specks of one pixel: many bodies for
    the labelling."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    dark = np.zeros((height, width), bool)
    for _ in range(discs):
        cx, cy = rng.integers(20, width - 20), rng.integers(20, height - 20)
        r = rng.integers(5, max(6, min(40, width // 4, height // 4)))
        dark |= (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    dark |= rng.random((height, width)) < specks
    rgb = np.full((height, width, 3), 255, np.uint8)
    rgb[dark] = (30, 40, 50)
    return rgb
