#!/usr/bin/python3
"""The thresholds that scikit-image gives the sum arrays of tests/detection/auto_threshold_test.cpp.

  tests/detection/auto_threshold_reference.py

Builds each array of R + G + B sums as the test builds it and prints one table row per array,
{name, threshold_otsu, threshold_triangle}, for pasting into the test. Made with python3-skimage
0.19.3 and numpy 1.24 (Debian 12).
"""

import numpy as np
from skimage.filters import threshold_otsu, threshold_triangle

SUMS = np.arange(766)


def spikes(*pairs):
    counts = np.zeros(766, dtype=np.int64)
    for value, count in pairs:
        counts[value] = count
    return counts


def formula(f):
    return np.array([max(0, f(v)) for v in SUMS], dtype=np.int64)


def tent(v, centre, height, slope):
    return max(0, height - abs(v - centre) * slope)


def lcg(n, seed, pixel):
    """n pixels, pixel(i, next) taking its random numbers from next()."""
    state = [seed]

    def next_number():
        state[0] = (1103515245 * state[0] + 12345) % 2**31
        return state[0] >> 16

    return np.array([pixel(i, next_number) for i in range(n)], dtype=np.int64)


def random_rgb(i, r):
    return (r() & 255) + (r() & 255) + (r() & 255)


def dark_body_on_light(i, r):
    return 90 + r() % 61 if i % 10 < 2 else 540 + r() % 121


CASES = [
    ("TwoSpikesFarApart", spikes((100, 10), (200, 10))),
    ("TwoAdjacentValues", spikes((300, 7), (301, 3))),
    ("ZeroAnd765", spikes((0, 50), (765, 50))),
    ("ZeroAnd765Uneven", spikes((0, 1), (765, 1000))),
    ("GapOfEmptyBins", spikes((10, 5), (13, 5))),
    ("SymmetricThreeSpikes", spikes((100, 10), (200, 5), (300, 10))),
    ("NarrowRange", spikes((400, 3), (401, 9), (402, 4), (403, 1), (404, 8), (405, 2))),
    ("Sparse", spikes((5, 2), (90, 7), (91, 1), (300, 4), (610, 9), (760, 3))),
    ("WideFlat", formula(lambda v: 3)),
    ("PlateauPeak", formula(lambda v: (50 if 300 <= v <= 320 else 10) if 200 <= v <= 500 else 0)),
    ("Bimodal", formula(lambda v: tent(v, 150, 400, 8) + tent(v, 600, 600, 5))),
    ("ThreeModes", formula(lambda v: tent(v, 100, 300, 3) + tent(v, 380, 200, 2) +
                           tent(v, 700, 500, 9))),
    ("Skewed", formula(lambda v: (5000 >> ((v - 50) // 60)) + (v % 7 == 0) if v >= 50 else 0)),
    ("PeakHighTailDown", formula(lambda v: 100000 if v == 700 else
                                 (v - 100) // 10 + 1 if 100 <= v < 700 else
                                 500 if 700 < v <= 720 else 0)),
    ("PeakLowTailUp", formula(lambda v: 100000 if v == 40 else
                              (600 - v) // 8 + 1 if 40 < v <= 600 else
                              300 if 20 <= v < 40 else 0)),
    ("SymmetricPeak", formula(lambda v: 101 - abs(v - 300) if 200 <= v <= 400 else 0)),
    ("Comb", formula(lambda v: (10 if v % 2 == 0 else 1) if 100 <= v <= 700 else 0)),
    ("LargeCounts", formula(lambda v: 4000 * tent(v, 200, 50, 1) + 2500 * tent(v, 640, 80, 1))),
]
PICTURES = [
    ("RandomRgb", lcg(20000, 1, random_rgb)),
    ("DarkBodyOnLight", lcg(40000, 7, dark_body_on_light)),
]

for name, counts in CASES:
    sums = np.repeat(SUMS, counts)
    print('    {"%s", %d, %d},' % (name, threshold_otsu(sums), threshold_triangle(sums)))
for name, sums in PICTURES:
    print('    {"%s", %d, %d},' % (name, threshold_otsu(sums), threshold_triangle(sums)))
