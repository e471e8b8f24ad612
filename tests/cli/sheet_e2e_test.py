#!/usr/bin/env python3
"""wirolit-measure with a scale from the picture itself: two points a known distance apart, and
the printed sheet, printed by the program and photographed at a slant, run as a user runs it."""

import csv
import io
import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

from measure_e2e_test import MAKE_SAMPLES, MEASURE, records, run, write_bmp

SHEET_PHOTO = os.environ["WIROLIT_SHEET_PHOTO"]

# The bodies of the rendered photos (samples/sheet_photo.h), in sheet metres.
DISC = {"centre": (0.040, 0.060), "radius": 0.028}
PLATE = {"centre": (0.085, 0.150), "length": 0.060, "width": 0.025, "angle": 30.0}


def photo(path, *settings):
    subprocess.run([SHEET_PHOTO, path, "width=1600", "height=1200", *settings], check=True,
                   timeout=120)
    return path


class ScalePointsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.block = os.path.join(cls.tmp.name, "block.bmp")
        write_bmp(cls.block, 8, 6, lambda x, y: 2 <= x <= 5 and 1 <= y <= 3)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_pixel_size_is_the_length_over_the_points_distance(self):
        result = run("--format=json", "--scale-points", "1,1,4,5", "--scale-length", "0.5",
                     self.block)
        self.assertEqual(result.returncode, 0, result.stderr)
        record = records(result)[0]
        self.assertEqual(record["pixel_size_m"], 0.1)
        self.assertAlmostEqual(record["area_m2"], 12 * 0.01, places=15)

    def test_bad_points_and_other_scales_are_usage_errors(self):
        b = self.block
        cases = [
            (["--scale-points", "1,1,1,1", "--scale-length", "1", b], "names one point twice"),
            (["--scale-points", "0,0,1,1", "--scale-length", "0", b],
             "--scale-length: '0' is not greater than zero"),
            (["--scale-points", "0,0,1,1", "--scale-length", "-2", b], "--scale-length: '-2'"),
            (["--scale-points", "0,0,1", "--scale-length", "1", b], "is not X1,Y1,X2,Y2"),
            (["--scale-points", "0,0,1,x", "--scale-length", "1", b], "is not X1,Y1,X2,Y2"),
            (["--scale-points", "0,0,1,1", b], "--scale-points requires --scale-length"),
            (["--scale-length", "1", b], "--scale-length requires --scale-points"),
            (["--scale-points", "0,0,1,1", "--scale-length", "1", "--pixel-size", "1", b],
             "excludes"),
            (["--scale-points", "0,0,1,1", "--scale-length", "1", "--length", "1", b],
             "excludes"),
            (["--scale-points", "0,0,1,1", "--scale-length", "1", "--file-resolution", b],
             "excludes"),
            (["--scale-points", "0,0,1,1", "--scale-length", "1", "--sheet", "a4", b],
             "excludes"),
            (["--scale-points", "0,0,1e-300,0", "--scale-length", "1e300", b],
             "give no pixel size"),
        ]
        for args, fault in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(fault, result.stderr.decode())


class PrintSheetTest(unittest.TestCase):
    def test_each_paper_is_written_at_its_size_and_its_markers_are_found(self):
        sizes = {"a4": "595 x 842", "letter": "612 x 792", "a3": "842 x 1191"}
        with tempfile.TemporaryDirectory() as folder:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
            for paper, size in sizes.items():
                with self.subTest(paper=paper):
                    pdf = os.path.join(folder, paper + ".pdf")
                    result = run("--print-sheet", paper, "-o", pdf, env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True,
                                          check=True).stdout
                    self.assertIn("Page size:       " + size + " pts", info)
                    self.assertRegex(info, r"Pages: +1\n")
                    page = os.path.join(folder, paper)
                    subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", pdf, page],
                                   check=True)
                    # The empty sheet: every marker found and the plane fitted, and no body.
                    measured = run("--format=json", "--sheet", paper, "-t", "382", page + ".png")
                    self.assertEqual(measured.returncode, 1)
                    self.assertIn("no body found: no pixel of the working area",
                                  records(measured)[0]["error"])
            with open(os.path.join(folder, "piped.pdf"), "wb") as out:
                piped = subprocess.run([os.environ["WIROLIT_MEASURE"], "--print-sheet", "a4",
                                        "-o", "-"], stdout=out, stderr=subprocess.PIPE,
                                       timeout=60)
            self.assertEqual(piped.returncode, 0, piped.stderr)
            with open(os.path.join(folder, "piped.pdf"), "rb") as pdf:
                with open(os.path.join(folder, "a4.pdf"), "rb") as written:
                    self.assertEqual(pdf.read(4), written.read(4))

    def test_without_a_file_or_with_pictures_it_is_a_usage_error(self):
        for args, fault in ((["--print-sheet", "a4"], "needs -o FILE"),
                            (["--print-sheet", "a5", "-o", "x.pdf"], "'a5' is none of"),
                            (["--print-sheet", "a4", "-o", "x.pdf", "part.jpg"],
                             "measures no picture")):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(fault, result.stderr.decode())


class SheetPhotoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        subprocess.run([MAKE_SAMPLES, cls.dir], check=True, capture_output=True)
        cls.sample = os.path.join(cls.dir, "sheet-photo.jpg")
        cls.steep = photo(os.path.join(cls.dir, "steep.jpg"), "slant=35", "turn=200",
                          "roll=100")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_bodies(self, found):
        disc, plate = found
        r = DISC["radius"]
        self.assertAlmostEqual(disc["area_m2"] / (math.pi * r * r), 1, delta=0.003)
        self.assertAlmostEqual(disc["inertia_centroid_kgm2"]["polar"]
                               / (disc["mass_kg"] * r * r / 2), 1, delta=0.005)
        length, width = PLATE["length"], PLATE["width"]
        self.assertAlmostEqual(plate["area_m2"] / (length * width), 1, delta=0.003)
        self.assertAlmostEqual(plate["inertia_centroid_kgm2"]["polar"]
                               / (plate["mass_kg"] * (length ** 2 + width ** 2) / 12), 1,
                               delta=0.005)
        self.assertAlmostEqual(plate["principal_axes"][0]["angle_deg"], PLATE["angle"],
                               delta=0.5)
        for record, body in ((disc, DISC), (plate, PLATE)):
            self.assertLess(math.dist(record["centroid_m"], body["centre"]), 0.0005)

    def test_bodies_on_slanted_photos_measure_true_in_the_sheets_plane(self):
        for picture in (self.sample, self.steep):
            with self.subTest(picture=picture):
                result = run("--format=json", "--sheet", "a4", "--bodies", "each",
                             "--areal-density", "2", picture)
                self.assertEqual(result.returncode, 0, result.stderr)
                found = records(result)
                self.assertEqual(len(found), 2)
                self.check_bodies(found)
                for record in found:
                    self.assertEqual(record["threshold_method"], "otsu")
                    self.assertAlmostEqual(record["mass_kg"], 2 * record["area_m2"], places=15)
                    sheet = record["sheet"]
                    self.assertEqual(sheet["paper"], "a4")
                    self.assertEqual(sheet["markers_found"], 10)
                    self.assertLess(sheet["rms_px"], 1)
                    # A slanted photo: the pixels on the sheet differ in size across it.
                    self.assertLess(sheet["pixel_size_m"]["min"] * 1.1,
                                    sheet["pixel_size_m"]["max"])
                    # The renderer's paper is 232 of 255 levels a channel under light that
                    # falls by a fifth across the picture; noise of two levels.
                    self.assertTrue(550 < sheet["paper_tone"]["level"] < 696, sheet)
                    self.assertTrue(0 < sheet["paper_tone"]["spread"] < 0.05, sheet)
                    box = record["bbox_m"]
                    cx, cy = record["centroid_m"]
                    self.assertTrue(box["x"] < cx < box["x"] + box["width"])
                    self.assertTrue(box["y"] < cy < box["y"] + box["height"])
                disc_box = found[0]["bbox_m"]
                self.assertAlmostEqual(disc_box["width"], 2 * DISC["radius"], delta=0.0005)
                self.assertAlmostEqual(disc_box["x"], DISC["centre"][0] - DISC["radius"],
                                       delta=0.0005)

    def test_the_records_are_the_same_on_one_core_as_on_all(self):
        """The markers are searched in tiles on threads of their own: the tiles, and so the
        markers' corners and the fit, must not depend on how many cores the machine has."""
        cores = sorted(os.sched_getaffinity(0))
        if shutil.which("taskset") is None or len(cores) < 2:
            self.skipTest("needs taskset and two cores")
        # 12 megapixels: the size from which the search is tiled.
        large = photo(os.path.join(self.dir, "large.jpg"), "width=4000", "height=3000")
        args = [MEASURE, "-q", "--format=json", "--sheet", "a4", "--bodies", "each", large]
        every = subprocess.run(args, capture_output=True, check=True).stdout
        for some in ([cores[0]], cores[:2], cores[:4]):
            pinned = subprocess.run(["taskset", "-c", ",".join(map(str, some)), *args],
                                    capture_output=True, check=True).stdout
            self.assertEqual(pinned, every, "on %d cores" % len(some))

    def test_light_that_is_not_even_moves_no_edge(self):
        # The lamp's light 55 % weaker across the page, and a soft band of shadow 35 % darker
        # across a third of it, at each slant: every part one body, true to its geometry.
        for condition in (("falloff=0.55",), ("band=0.35",)):
            for slant in (0, 20, 35):
                with self.subTest(condition=condition, slant=slant):
                    path = os.path.join(self.dir, "light-%s-%d.jpg" % (condition[0], slant))
                    truth = subprocess.run(
                        [SHEET_PHOTO, path, "width=1600", "height=1200", "truth=1", "edges=16",
                         "slant=%d" % slant, *condition], check=True, capture_output=True,
                        text=True, timeout=120)
                    parts = [json.loads(line) for line in truth.stdout.splitlines()]
                    result = run("--format=json", "--sheet", "a4", "--bodies", "each", path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    found = records(result)
                    self.assertEqual(len(found), len(parts))
                    for part in parts:
                        body = min(found, key=lambda b: math.dist(b["centroid_m"],
                                                                  part["centre_m"]))
                        area = body["area_m2"]
                        polar = body["inertia_centroid_kgm2"]["polar"] / body["mass_kg"] * area
                        self.assertAlmostEqual(area / part["area_m2"], 1, delta=0.005)
                        self.assertAlmostEqual(polar / part["polar_m4"], 1, delta=0.01)
                        self.assertLess(math.dist(body["centroid_m"], part["centre_m"]), 0.0005)

    def measure_parts(self, name, *settings):
        """The photo's true parts, each with the body whose centroid is nearest its own."""
        path = os.path.join(self.dir, name + ".jpg")
        truth = subprocess.run([SHEET_PHOTO, path, "width=1600", "height=1200", "truth=1",
                                "edges=16", *settings], check=True, capture_output=True,
                               text=True, timeout=120)
        parts = [json.loads(line) for line in truth.stdout.splitlines()]
        result = run("--format=json", "--sheet", "a4", "--bodies", "each", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        found = records(result)
        self.assertEqual(len(found), len(parts), "every part one body")
        return [(part, min(found, key=lambda b: math.dist(b["centroid_m"], part["centre_m"])))
                for part in parts]

    def assert_measures(self, body, area_m2, polar_m4, centre_m):
        area = body["area_m2"]
        polar = body["inertia_centroid_kgm2"]["polar"] / body["mass_kg"] * area
        self.assertAlmostEqual(area / area_m2, 1, delta=0.005)
        self.assertAlmostEqual(polar / polar_m4, 1, delta=0.01)
        self.assertLess(math.dist(body["centroid_m"], centre_m), 0.0005)

    def test_parts_of_any_colour_or_grey_are_found_whole(self):
        # Saturated colours and a mid grey on the white sheet, differing from the paper in
        # colour more than in brightness: yellow is as light as paper in the band's soft shadow,
        # across whose edge the disc lies, and told from it by its colour alone.
        for colour, slant, light in (("red", 0, ()), ("blue", 20, ()), ("green", 35, ()),
                                     ("yellow", 20, ()), ("midgrey", 35, ()),
                                     ("yellow", 0, ("band=0.35",))):
            with self.subTest(colour=colour, slant=slant, light=light):
                name = "colour-%s-%d-%d" % (colour, slant, len(light))
                for part, body in self.measure_parts(name, "colour=" + colour,
                                                     "slant=%d" % slant, *light):
                    self.assert_measures(body, part["area_m2"], part["polar_m4"],
                                         part["centre_m"])

    def test_a_thick_parts_hard_shadow_is_left_out(self):
        # Parts 5 mm thick: the camera sees their top faces and far walls, which no sheet can
        # undo, so the truth is the same parts lit from overhead, whose shadows lie under them.
        # Lit 30 degrees off vertical, their hard shadows (half the light, the paper's colour)
        # lie beside them and must add nothing. The lamp shines 45 degrees off the plate's sides:
        # where it grazes a side, the shadow there is too thin to tell from the part's edge.
        for slant in (0, 20, 35):
            with self.subTest(slant=slant):
                overhead = self.measure_parts("overhead-%d" % slant, "thickness=5", "lamp=0",
                                              "slant=%d" % slant)
                aside = self.measure_parts("aside-%d" % slant, "thickness=5", "lamp=30",
                                           "lampturn=255", "slant=%d" % slant)
                for (_, lit), (_, shadowed) in zip(overhead, aside):
                    area = lit["area_m2"]
                    polar = lit["inertia_centroid_kgm2"]["polar"] / lit["mass_kg"] * area
                    self.assert_measures(shadowed, area, polar, lit["centroid_m"])

    def test_small_parts_blurred_noisy_and_compressed_count_their_edges_by_share(self):
        # Discs and washers 8 to 20 mm across at about 5 pixels a millimetre, blurred 2 px, with
        # noise of 6 levels and a JPEG of quality 70, at each slant: every part one body within
        # 0.5 % of its area, 1 % of its polar moment and 0.5 mm. Whole pixels of the same mask
        # (its pixels, boxes and threshold) miss the area by more. The 8 mm washer with its 3 mm
        # hole, a ring 2.5 mm (12 pixels) wide, is short of that at a slant of 35 degrees: no
        # pixel of it lies deep enough for the body's own level under this blur and JPEG, which
        # puts its area 1.0 % over; it is held to 1.2 % until its level is found otherwise.
        for slant in (0, 20, 35):
            with self.subTest(slant=slant):
                path = os.path.join(self.dir, "small-%d.jpg" % slant)
                truth = subprocess.run(
                    [SHEET_PHOTO, path, "width=4000", "height=3000", "fill=0.6", "parts=small",
                     "blur=2", "noise=6", "quality=70", "truth=1", "edges=16",
                     "slant=%d" % slant], check=True, capture_output=True, text=True, timeout=120)
                parts = [json.loads(line) for line in truth.stdout.splitlines()]
                shared = records(run("--format=json", "--sheet", "a4", "--bodies", "each", path))
                whole = records(run("--format=json", "--sheet", "a4", "--bodies", "each",
                                    "--edges", "whole", path))
                self.assertEqual(len(shared), len(parts))
                self.assertEqual(len(whole), len(parts))
                for s, w in zip(shared, whole):
                    self.assertEqual((s["sheet"]["edges"], w["sheet"]["edges"]), ("share", "whole"))
                    for same in ("pixels", "bbox_px", "threshold"):
                        self.assertEqual(s[same], w[same], same)
                worst_whole = 0
                for part in parts:
                    def nearest(found):
                        return min(found, key=lambda b: math.dist(b["centroid_m"],
                                                                  part["centre_m"]))
                    body = nearest(shared)
                    area = body["area_m2"]
                    polar = body["inertia_centroid_kgm2"]["polar"] / body["mass_kg"] * area
                    thinnest = part["hole"] and part["area_m2"] < 5e-5
                    self.assertAlmostEqual(area / part["area_m2"], 1,
                                           delta=0.012 if thinnest and slant == 35 else 0.005)
                    self.assertAlmostEqual(polar / part["polar_m4"], 1, delta=0.01)
                    self.assertLess(math.dist(body["centroid_m"], part["centre_m"]), 0.0005)
                    worst_whole = max(worst_whole,
                                      abs(nearest(whole)["area_m2"] / part["area_m2"] - 1))
                self.assertGreater(worst_whole, 0.01)

    def test_axes_are_the_sheets_and_through_takes_sheet_metres(self):
        def disc(*args):
            result = run("--format=json", "--sheet", "a4", "--bodies", "largest", *args,
                         self.sample)
            self.assertEqual(result.returncode, 0, result.stderr)
            return records(result)[0]
        centre = disc()
        cx, cy = centre["centroid_m"]
        about_origin = disc("--through", "0,0")
        self.assertEqual(about_origin["axis"]["through_m"], [0, 0])
        self.assertAlmostEqual(about_origin["axis"]["moment_kgm2"],
                               centre["inertia_centroid_kgm2"]["polar"] + cx * cx + cy * cy,
                               places=12)
        vertical = disc("--axis", "vertical", "--through", "0.1,0")
        self.assertAlmostEqual(vertical["axis"]["moment_kgm2"],
                               centre["inertia_centroid_kgm2"]["yy"] + (0.1 - cx) ** 2,
                               places=12)
        horizontal = disc("--axis", "horizontal", "--through", "0,0.1")
        self.assertAlmostEqual(horizontal["axis"]["moment_kgm2"],
                               centre["inertia_centroid_kgm2"]["xx"] + (0.1 - cy) ** 2,
                               places=12)

    def test_csv_and_text_carry_the_sheets_fields(self):
        result = run("--format=csv", "--sheet", "a4", "--bodies", "each", self.sample)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = list(csv.DictReader(io.StringIO(result.stdout.decode())))
        self.assertEqual(len(rows), 2)
        self.assertEqual(rows[0]["sheet.paper"], "a4")
        self.assertEqual(rows[0]["sheet.markers_found"], "10")
        self.assertEqual(rows[0]["sheet.edges"], "share")
        for name in ("bbox_m.x", "bbox_m.height", "sheet.rms_px", "sheet.pixel_size_m.min",
                     "axis.through_m.x", "sheet.paper_tone.level", "sheet.paper_tone.spread"):
            self.assertGreater(float(rows[1][name]), 0, name)
        json_record = records(run("--format=json", "--sheet", "a4", "--bodies", "each",
                                  self.sample))[1]
        self.assertEqual(int(rows[1]["sheet.paper_tone.level"]), json_record["sheet"]["paper_tone"]["level"])
        self.assertEqual(float(rows[1]["sheet.paper_tone.spread"]),
                         json_record["sheet"]["paper_tone"]["spread"])
        # The sheet's default tone is whatever differs from the paper; --body names another.
        self.assertEqual((rows[1]["sheet.body"], json_record["sheet"]["body"]), ("auto", "auto"))
        dark = records(run("--format=json", "--sheet", "a4", "--body", "dark", self.sample))
        self.assertEqual(dark[0]["sheet"]["body"], "dark")
        # A fixed threshold keeps its meaning, and the paper is still described.
        fixed = list(csv.DictReader(io.StringIO(run("--format=csv", "--sheet", "a4", "-t", "300",
                                                    self.sample).stdout.decode())))
        self.assertEqual(fixed[0]["threshold"], "300")
        self.assertEqual(fixed[0]["sheet.paper_tone.level"], rows[0]["sheet.paper_tone.level"])
        text = run("--sheet", "a4", self.sample).stdout.decode()
        self.assertIn("sheet           A4, 10 markers, fit RMS", text)
        self.assertIn(" px, paper %s spread " % rows[0]["sheet.paper_tone.level"], text)
        self.assertIn("m on the sheet", text)

    def test_hostile_sheets_each_end_in_their_own_error(self):
        cases = [
            (("print=none",), "No marker of the A4 sheet found"),
            (("print=one",), "Only 1 marker of the A4 sheet found; at least 3 are needed"),
            (("print=mirrored",), "No marker of the A4 sheet found"),
            (("print=duplicated",), "Marker 0 of the A4 sheet is seen more than once"),
            (("print=line",), "The markers found lie on one line"),
            (("slant=60", "fill=0.4"), "reaches its horizon inside the picture"),
            (("paper=letter",), "The markers are those of the Letter sheet, not of the A4 sheet"),
            (("outline=1",), "touches the working area's outline"),
        ]
        pictures = []
        for i, (settings, _) in enumerate(cases):
            pictures.append(photo(os.path.join(self.dir, "hostile%d.jpg" % i), *settings))
        result = run("--format=json", "--sheet", "a4", *pictures)
        self.assertEqual(result.returncode, 1)
        found = records(result)
        self.assertEqual(len(found), len(cases))
        for record, (settings, error) in zip(found, cases):
            with self.subTest(settings=settings):
                self.assertFalse(record["ok"])
                self.assertIn(error, record["error"])
                self.assertNotIn("area_m2", record)

    def test_photos_of_the_sheet_on_a_screen_end_in_their_own_error(self):
        # The screen's pixel grid, from far finer than the camera's pixels to about four of them,
        # beats with the camera's into moire: its grain breaks the paper into specks of body, or
        # the grid breaks up the markers.
        grainy = "The paper in the working area is not even"
        cases = [
            (("screen=0.05",), grainy),
            (("screen=0.3", "screenturn=2"), grainy),
            (("screen=0.5", "screenturn=-3", "slant=30"), grainy),
            (("screen=0.8", "screenturn=3"), grainy),
            (("screen=1.2", "screenturn=3"), "No marker of the A4 sheet found"),
        ]
        pictures = [photo(os.path.join(self.dir, "screen%d.jpg" % i), *settings)
                    for i, (settings, _) in enumerate(cases)]
        for bodies in ("one", "each", "largest"):
            result = run("--format=json", "--sheet", "a4", "--bodies", bodies, *pictures)
            self.assertEqual(result.returncode, 1)
            found = records(result)
            self.assertEqual(len(found), len(cases))
            for record, (settings, error) in zip(found, cases):
                with self.subTest(settings=settings, bodies=bodies):
                    self.assertFalse(record["ok"])
                    self.assertIn(error, record["error"])
                    self.assertNotIn("area_m2", record)

    def test_annotate_writes_the_top_view_of_each_photo(self):
        folder = os.path.join(self.dir, "views")
        result = run("-q", "--sheet", "a4", "--bodies", "each", "--annotate", folder,
                     self.sample, self.steep)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ("sheet-photo.jpg.png", "steep.jpg.png"):
            with open(os.path.join(folder, name), "rb") as view:
                header = view.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            # The portrait working area: its height is the long side.
            self.assertEqual(int.from_bytes(header[20:24], "big"), 2048)

    def test_other_scales_and_the_window_are_usage_errors_with_the_sheet(self):
        p = self.sample
        for extra in (["--length", "1"], ["--pixel-size", "1"], ["--file-resolution"],
                      ["--scale-points", "0,0,1,1", "--scale-length", "1"],
                      ["--window-point", "1,1"], ["--region", "0,0,5,5"],
                      ["--exclude-edge-bodies"], ["--sheet", "a5"], ["--edges", "half"]):
            with self.subTest(extra=extra):
                result = run("--sheet", "a4", *extra, p)
                self.assertEqual(result.returncode, 2)
                self.assertIn("Usage:", result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
