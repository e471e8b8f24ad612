#!/usr/bin/env python3
"""wirolit-measure on pictures of many bodies, whose records leave as they are measured: the
same records, in the same order, as when every body was collected first, the same lone error
record for a picture that fails, and little memory however many bodies there are."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib


def blobs(width, height):
    """A byte a pixel, 1 for black: three pixels of ten at random, in bodies of every shape, and
    upright bars over the top two thirds that later bodies close before."""
    state = 2027
    dark = bytearray(width * height)
    for i in range(width * height):
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        dark[i] = (state >> 40) % 10 < 3
    for x in range(5, width, 97):
        for y in range(1, height * 2 // 3):
            dark[y * width + x] = 1
    return dark


def write_png(path, width, height, dark, orientation=None):
    """An 8-bit RGB PNG of black and white, with an eXIf chunk of the orientation when given."""
    raw = b"".join(b"\x00" + bytes(0 if dark[y * width + x] else 255
                                   for x in range(width) for _ in range(3))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    exif = b""
    if orientation:
        exif = chunk(b"eXIf", b"MM\x00\x2a\x00\x00\x00\x08\x00\x01"
                     + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + b"\x00\x00\x00\x00")
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + exif + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write_dots(path, side):
    """A 1-bit BMP of (side - 1)^2 / 4 bodies of one pixel each, two apart: every odd column of
    every odd row."""
    stride = (side + 31) // 32 * 4
    white = b"\xff" * stride
    dotted = bytearray(white)
    for x in range(1, side, 2):
        dotted[x >> 3] &= ~(0x80 >> (x & 7)) & 0xFF
    rows = [bytes(dotted) if y % 2 else white for y in range(side - 1, -1, -1)]
    data = b"".join(rows)
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    header = struct.pack("<2sIHHI", b"BM", 62 + len(data), 0, 0, 62)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 1, 0, len(data), 2835, 2835, 2, 0)
    with open(path, "wb") as out:
        out.write(header + info + palette + data)


def peak_kib(*args):
    """The peak resident memory of one run of wirolit-measure, in KiB, from a process of its own
    so that no other child's peak counts."""
    script = ("import resource, subprocess, sys\n"
              "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)\n"
              "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    done = subprocess.run([sys.executable, "-c", script, os.environ["WIROLIT_MEASURE"], *args],
                          capture_output=True, check=True, timeout=120)
    return int(done.stdout)


class StreamTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        dark = blobs(800, 600)
        cls.blobs = {}
        for orientation in (1, 3, 6):
            name = "blobs-%d.png" % orientation
            write_png(os.path.join(cls.dir, name), 800, 600, dark, orientation)
            cls.blobs[orientation] = name

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def measure(self, *args):
        result = subprocess.run([os.environ["WIROLIT_MEASURE"], "-q", *args], cwd=self.dir,
                                capture_output=True, timeout=60)
        return result

    def test_records_are_those_of_the_collected_report(self):
        each = ("--bodies", "each", "--max-bodies", "100000")
        cases = {
            "csv": ("--format=csv", *each, self.blobs[1]),
            "json": ("--format=json", *each, self.blobs[1]),
            "text": ("--format=text", *each, self.blobs[1]),
            "csv, orientation 3": ("--format=csv", *each, self.blobs[3]),
            "json, orientation 6": ("--format=json", *each, self.blobs[6]),
            "text, orientation 6": ("--format=text", *each, self.blobs[6]),
            "largest, orientation 6": ("--format=json", "--bodies", "largest", "--max-bodies",
                                       "100000", self.blobs[6]),
            "one of the filtered, orientation 3": ("--format=csv", "--min-pixels", "3",
                                                   "--connectivity", "4", "--max-bodies",
                                                   "100000", self.blobs[3]),
        }
        # With --annotate the program collects every body of a picture before the first record
        # leaves, as the drawing needs them all: the collected report to hold the streamed one to.
        for case, args in cases.items():
            with self.subTest(case=case):
                result = self.measure(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                collected = self.measure("--annotate", os.path.join(self.dir, "drawn"), *args)
                self.assertEqual(collected.returncode, 0, collected.stderr)
                self.assertEqual(result.stdout, collected.stdout)
        text = self.measure("--format=text", *each, self.blobs[6]).stdout.decode()
        bodies = text.count(", body ")
        self.assertGreater(bodies, 20000)
        self.assertIn("body %d of %d\n" % (bodies, bodies), text)

    def test_a_batch_writes_each_picture_whole_in_the_order_given(self):
        pictures = [self.blobs[6], self.blobs[1], self.blobs[3], "missing.png", self.blobs[1]]
        each = ("--format=csv", "--bodies", "each", "--max-bodies", "100000")
        alone = [self.measure(*each, picture).stdout.split(b"\n", 1) for picture in pictures]
        batch = self.measure(*each, "-j", "3", *pictures)
        self.assertEqual(batch.returncode, 1)
        self.assertEqual(batch.stdout, alone[0][0] + b"\n" + b"".join(a[1] for a in alone))

    def test_a_picture_that_fails_gives_its_error_record_alone(self):
        # Body 1 a single pixel, body 2 a square of 400: at 1 kg/m^2 and 2e76 m a pixel the
        # first's moments are about 1e305 kg m^2, the second's past the range of a double, once
        # the first could have been written.
        fixture = os.path.join(self.dir, "late-overflow.png")
        small = bytearray(40 * 40)
        small[1 * 40 + 1] = 1
        for y in range(10, 30):
            for x in range(10, 30):
                small[y * 40 + x] = 1
        write_png(fixture, 40, 40, small)
        cases = [
            (self.blobs[1], ("--max-bodies", "1000"), "more than 1000 bodies"),
            (self.blobs[6], ("--min-pixels", "1000000"), "every body was dropped"),
            (fixture, ("--pixel-size", "2e76"), "Floating point overflow."),
        ]
        for picture, args, error in cases:
            for form in ("csv", "json", "text"):
                with self.subTest(error=error, form=form):
                    result = self.measure("--format=" + form, "--bodies", "each", *args, picture)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(error, result.stderr.decode())
                    lines = result.stdout.decode().splitlines()
                    if form == "text":
                        self.assertEqual(lines, [])
                        continue
                    self.assertEqual(len(lines), 2 if form == "csv" else 1)
                    self.assertIn(error, lines[-1])
        alone = os.path.join(self.dir, "first-alone.png")
        small[10 * 40:30 * 40] = bytes(20 * 40)
        write_png(alone, 40, 40, small)
        measured = self.measure("--format=csv", "--bodies", "each", "--pixel-size", "2e76", alone)
        self.assertEqual(measured.returncode, 0, measured.stderr)

    @unittest.skipIf(os.environ.get("WIROLIT_SANITIZED") == "1",
                     "AddressSanitizer keeps freed memory in its quarantine, so the program's "
                     "peak memory says nothing of its own")
    def test_streaming_keeps_memory_low(self):
        dots = os.path.join(self.dir, "dots.bmp")
        write_dots(dots, 1101)
        one = peak_kib("-q", "--format=csv", dots)
        for form in ("csv", "json", "text"):
            with self.subTest(form=form):
                # 302 500 records, some 300 MB had they been held.
                each = peak_kib("-q", "--format=" + form, "--bodies", "each", "--max-bodies",
                                "400000", dots)
                self.assertLess(each - one, 32 * 1024)
        written = self.measure("--format=csv", "--bodies", "each", "--max-bodies", "400000", dots)
        self.assertEqual(written.stdout.count(b"\n"), 1 + 550 * 550)


if __name__ == "__main__":
    unittest.main()
