#!/usr/bin/env python3
"""wirolit-measure --sheet through a lens that bends lines: photos of the A4 sheet rendered by
the samples' camera with radial distortion, the lens fitted with the plane, and the camera's
focal length from the photo's EXIF, from the plane or assumed."""

import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

from measure_e2e_test import records, run

SHEET_PHOTO = os.environ["WIROLIT_SHEET_PHOTO"]
FILM_DIAGONAL_MM = 43.2666

# Slant, fill, k1 and the parts: the disc and the turned plate, or the discs and washers.
PHOTOS = [
    (0, 0.85, -0.08, "disc-plate"),
    (0, 0.85, 0.08, "disc-plate"),
    (20, 0.7, -0.08, "disc-plate"),
    (20, 0.6, 0.04, "small"),
    (20, 0.7, 0.08, "disc-plate"),
    (35, 0.6, -0.08, "disc-plate"),
    (35, 0.7, 0.08, "disc-plate"),
]


def render(path, slant, fill, k1, parts):
    """The photo, its parts' truths and the camera's focal length."""
    out = subprocess.run(
        [SHEET_PHOTO, path, "width=4000", "height=3000", "slant=%g" % slant, "fill=%g" % fill,
         "k1=%g" % k1, "parts=" + parts, "truth=1", "focal=1"],
        check=True, capture_output=True, text=True, timeout=120).stdout
    lines = [json.loads(line) for line in out.splitlines()]
    return lines[1:], lines[0]["focal_px"]


def errors(found, parts):
    """Each part's worst relative errors of area and polar moment and its centroid's distance
    (mm), from the body whose centroid is nearest its own."""
    out = []
    for part in parts:
        body = min(found, key=lambda b: math.dist(b["centroid_m"], part["centre_m"]))
        area = body["area_m2"]
        polar = body["inertia_centroid_kgm2"]["polar"] / body["mass_kg"] * area
        out.append((area / part["area_m2"] - 1, polar / part["polar_m4"] - 1,
                    1000 * math.dist(body["centroid_m"], part["centre_m"])))
    return out


def measure(*args):
    result = run("--format=json", "--sheet", "a4", "--bodies", "each", *args)
    return result.returncode, records(result)


def with_exif(source, target, *tags):
    shutil.copy(source, target)
    subprocess.run(["exiftool", "-q", "-overwrite_original", *tags, target], check=True)
    return target


class SheetLensTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.photos = []
        for i, (slant, fill, k1, parts) in enumerate(PHOTOS):
            path = os.path.join(cls.tmp.name, "lens%d.jpg" % i)
            truth, focal = render(path, slant, fill, k1, parts)
            cls.photos.append((path, slant, k1, truth, focal))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_photo_through_the_lens_measures_true(self):
        for path, slant, k1, truth, focal in self.photos:
            with self.subTest(slant=slant, k1=k1, parts=len(truth)):
                status, found = measure(path)
                self.assertEqual(status, 0, found)
                self.assertEqual(len(found), len(truth))
                for area, polar, centre in errors(found, truth):
                    self.assertLess(abs(area), 0.005)
                    self.assertLess(abs(polar), 0.01)
                    self.assertLess(centre, 0.5)
                sheet = found[0]["sheet"]
                lens, camera = sheet["lens"], sheet["camera"]
                self.assertEqual(lens["model"], "radial")
                self.assertEqual(lens["rms_px_after"], sheet["rms_px"])
                self.assertLess(lens["rms_px_after"], 0.5)
                self.assertGreater(lens["rms_px_before"], 2 * lens["rms_px_after"])
                # k1 is of coordinates normalised by the focal length the record gives.
                self.assertAlmostEqual(lens["k1"], k1 * (camera["focal_px"] / focal) ** 2,
                                       delta=0.01)
                # The plane alone leaves the large parts a few tenths of a per cent off.
                if abs(k1) == 0.08:
                    _, plain = measure("--lens", "none", path)
                    self.assertGreater(max(abs(e[0]) for e in errors(plain, truth)), 0.003)

    def test_lens_none_keeps_the_plane_alone(self):
        path = self.photos[2][0]
        status, plain = measure("--lens", "none", path)
        self.assertEqual(status, 0)
        sheet = plain[0]["sheet"]
        self.assertEqual(sheet["lens"], {"model": "none", "k1": 0, "k2": 0,
                                         "rms_px_before": sheet["rms_px"],
                                         "rms_px_after": sheet["rms_px"]})
        text = run("--sheet", "a4", "--lens", "none", path).stdout.decode()
        self.assertIn("  lens            none\n", text)
        for args, fault in ((["--lens", "none"], "--lens requires --sheet"),
                            (["--sheet", "a4", "--lens", "fisheye"],
                             "is neither radial nor none")):
            result = run(*args, path)
            self.assertEqual(result.returncode, 2)
            self.assertIn(fault, result.stderr.decode())

    def test_the_focal_length_comes_from_exif_the_plane_or_is_assumed(self):
        square, _, k1, _, focal = self.photos[0]
        slanted, _, _, _, slanted_focal = self.photos[2]
        exif35 = with_exif(square, os.path.join(self.tmp.name, "exif35.jpg"),
                           "-FocalLengthIn35mmFormat=29")
        # 4.25 mm on a sensor whose pixels make the camera's focal length.
        plane_res = focal / 4.25
        exif_mm = with_exif(square, os.path.join(self.tmp.name, "exifmm.jpg"),
                            "-FocalLength=4.25", "-FocalPlaneXResolution=%.6f" % plane_res,
                            "-FocalPlaneResolutionUnit#=4")
        zero = with_exif(square, os.path.join(self.tmp.name, "zero.jpg"),
                         "-FocalLengthIn35mmFormat=0")
        far = with_exif(square, os.path.join(self.tmp.name, "far.jpg"), "-FocalLength=10000",
                        "-FocalPlaneXResolution=1000", "-FocalPlaneResolutionUnit#=4")
        cases = [
            (exif35, "exif", 29 / FILM_DIAGONAL_MM * 5000, 1e-9, None),
            (exif_mm, "exif", focal, 1e-5, None),
            (slanted, "plane", slanted_focal, 0.01, None),
            (square, "assumed", 26 / FILM_DIAGONAL_MM * 5000, 1e-9, None),
            (zero, "assumed", 26 / FILM_DIAGONAL_MM * 5000, 1e-9, 0),
            (far, "assumed", 26 / FILM_DIAGONAL_MM * 5000, 1e-9, 10000),
        ]
        for path, source, focal_px, tolerance, ignored in cases:
            with self.subTest(path=os.path.basename(path)):
                status, found = measure(path)
                self.assertEqual(status, 0, found)
                camera = found[0]["sheet"]["camera"]
                self.assertEqual(camera["source"], source)
                self.assertAlmostEqual(camera["focal_px"] / focal_px, 1, delta=tolerance)
                self.assertEqual(camera["exif_focal_ignored_mm"], ignored)
                text = run("--sheet", "a4", path).stdout.decode()
                self.assertIn("(%s)" % source, text)
                self.assertEqual("focal length assumed" in text, source == "assumed")
                self.assertEqual("is no camera's: ignored" in text, ignored is not None)
        # The renderer's camera is 0.5 m from the page's centre along its axis; with its own
        # focal length the lens's k1 is the renderer's.
        _, found = measure(exif_mm)
        self.assertAlmostEqual(found[0]["sheet"]["camera"]["height_m"], 0.5, delta=0.002)
        self.assertAlmostEqual(found[0]["sheet"]["lens"]["k1"], k1, delta=0.005)
        _, found = measure(slanted)
        self.assertAlmostEqual(found[0]["sheet"]["camera"]["height_m"],
                               0.5 * math.cos(math.radians(20)), delta=0.005)


if __name__ == "__main__":
    unittest.main()
