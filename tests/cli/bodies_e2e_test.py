#!/usr/bin/env python3
"""wirolit-measure on photos as people take them: several bodies, light bodies, an automatic
threshold, a region and the camera's orientation, run as a user runs it."""

import csv
import io
import math
import os
import shutil
import subprocess
import tempfile
import unittest
import zlib
import struct

from measure_e2e_test import MAKE_SAMPLES, records, run, write_bmp

# The coins of the sample photo, in the order of their first pixels: centre and radius in
# pixels, 0.25 mm a pixel.
COINS = [(470, 120, 86), (180, 150, 74), (660, 300, 93), (300, 400, 96), (560, 480, 106)]


def write_png(path, width, height, colour):
    """An 8-bit RGB PNG whose pixel (x, y) has colour(x, y)."""
    raw = b"".join(b"\x00" + b"".join(bytes(colour(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def blurred_disc(cx, cy, radius, size):
    """The share of each pixel of a size x size picture that a disc covers (from 8 x 8 samples a
    pixel), blurred twice by a 3 x 3 box: blur that keeps the disc's area."""
    cover = [[0.0] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - cx, y - cy)
            if abs(r - radius) > 1.5:
                cover[y][x] = 1.0 if r < radius else 0.0
                continue
            inside = sum(math.hypot(x - 0.5 + (i + 0.5) / 8 - cx, y - 0.5 + (j + 0.5) / 8 - cy)
                         < radius for j in range(8) for i in range(8))
            cover[y][x] = inside / 64
    for _ in range(2):
        blurred = [[0.0] * size for _ in range(size)]
        for y in range(1, size - 1):
            for x in range(1, size - 1):
                blurred[y][x] = sum(cover[y + j][x + i] for j in (-1, 0, 1)
                                    for i in (-1, 0, 1)) / 9
        cover = blurred
    return cover


# The eight orientation tags, 1 to 8, by ImageMagick's names for -orient.
ORIENTATIONS = ["TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop",
                "RightBottom", "LeftBottom"]


def save_as(png, path):
    """The PNG's picture in the format that path's extension names: JPEG by cjpeg without chroma
    subsampling (so that flat blocks of 8 x 8 pixels decode flat), TIFF by libtiff's ppm2tiff,
    lossless WebP by cwebp."""
    extension = os.path.splitext(path)[1]
    if extension == ".png":
        shutil.copyfile(png, path)
    elif extension == ".webp":
        subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", png, "-o", path], check=True)
    else:
        ppm = path + ".ppm"
        subprocess.run(["convert", png, ppm], check=True)
        if extension == ".jpg":
            with open(path, "wb") as out:
                subprocess.run(["cjpeg", "-quality", "90", "-sample", "1x1", ppm], stdout=out,
                               check=True)
        else:
            subprocess.run(["ppm2tiff", ppm, path], check=True)


class BodiesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        subprocess.run([MAKE_SAMPLES, cls.dir], check=True, capture_output=True)
        cls.coins = os.path.join(cls.dir, "coins.jpg")
        # Three bodies: a 3 x 2 block, a single pixel and an 8-connected diagonal pair.
        cls.three = os.path.join(cls.dir, "three.bmp")
        write_bmp(cls.three, 12, 8, lambda x, y: (2 <= x <= 4 and 1 <= y <= 2)
                  or (x, y) == (9, 2) or (x, y) in ((3, 5), (4, 6)))
        # A part with a ruler along the bottom rows.
        cls.ruler = os.path.join(cls.dir, "ruler.bmp")
        write_bmp(cls.ruler, 20, 12, lambda x, y: (4 <= x <= 7 and 2 <= y <= 5) or y >= 9)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_coins_on_a_dark_cloth_are_found_each_with_its_own_record(self):
        result = run("--format=json", "--body", "light", "-t", "auto", "--bodies", "each",
                     "--pixel-size", "0.00025", self.coins)
        self.assertEqual(result.returncode, 0, result.stderr)
        found = records(result)
        self.assertEqual([r["body"] for r in found], [1, 2, 3, 4, 5])
        for record, (cx, cy, radius) in zip(found, COINS):
            with self.subTest(body=record["body"]):
                self.assertEqual(record["threshold_method"], "otsu")
                self.assertFalse(record["touches_edge"])
                self.assertAlmostEqual(record["centroid_px"][0], cx, delta=0.5)
                self.assertAlmostEqual(record["centroid_px"][1], cy, delta=0.5)
                self.assertAlmostEqual(record["pixels"] / (math.pi * radius * radius), 1,
                                       delta=0.02)
                self.assertEqual(record["bbox_px"]["y"], record["first_row"])
                self.assertAlmostEqual(record["first_row"], cy - radius, delta=1)
                self.assertAlmostEqual(record["last_row"], cy + radius, delta=1)
                # No mass given: 1 kg/m^2.
                self.assertAlmostEqual(record["mass_kg"], record["area_m2"], places=15)
        text = run("--body", "light", "-t", "auto", "--bodies", "each", self.coins)
        self.assertIn(b"per kg/px^2 of areal density", text.stdout)
        self.assertIn(b"body 5 of 5", text.stdout)
        # The cloth is the dark body; the coins are the largest light ones.
        dark = records(run("--format=json", "-t", "auto", self.coins))[0]
        self.assertGreater(dark["pixels"], 330_000)
        largest = records(run("--format=json", "--body", "light", "-t", "auto", "--bodies",
                              "largest", "--mass", "2", self.coins))
        self.assertEqual([(r["body"], r["mass_kg"]) for r in largest], [(5, 2)])

    def test_bodies_are_numbered_by_their_first_pixel_and_filtered(self):
        found = records(run("--format=json", "--bodies", "each", self.three))
        self.assertEqual([(r["body"], r["pixels"], r["bbox_px"]) for r in found], [
            (1, 6, {"x": 2, "y": 1, "width": 3, "height": 2}),
            (2, 1, {"x": 9, "y": 2, "width": 1, "height": 1}),
            (3, 2, {"x": 3, "y": 5, "width": 2, "height": 2})])
        self.assertEqual([r["touches_edge"] for r in found], [True, False, False])
        # One pixel is one row, its own extent.
        self.assertEqual((found[1]["first_row"], found[1]["last_row"]), (2, 2))
        four = records(run("--format=json", "--bodies", "each", "--connectivity", "4",
                           self.three))
        self.assertEqual([r["pixels"] for r in four], [6, 1, 1, 1])
        kept = records(run("--format=json", "--bodies", "each", "--min-pixels", "2",
                           "--exclude-edge-bodies", self.three))
        self.assertEqual([(r["body"], r["pixels"]) for r in kept], [(1, 2)])
        # --bodies one keeps what the filters keep, as one body.
        one = records(run("--format=json", "--min-pixels", "2", self.three))[0]
        self.assertEqual(one["pixels"], 8)
        self.assertNotIn("body", one)
        gone = run("--format=json", "--min-pixels", "7", self.three)
        self.assertEqual(gone.returncode, 1)
        self.assertIn("no body found", records(gone)[0]["error"])

    def test_the_largest_is_the_first_of_equals_with_its_own_extent_and_holes_fill(self):
        # Two 5 x 5 squares, the upper one first, and a 3 x 3 ring round a one-pixel hole.
        tie = os.path.join(self.dir, "tie.bmp")
        write_bmp(tie, 24, 16, lambda x, y: (12 <= x <= 16 and 2 <= y <= 6)
                  or (2 <= x <= 6 and 8 <= y <= 12)
                  or (18 <= x <= 20 and 9 <= y <= 11 and (x, y) != (19, 10)))
        each = records(run("--format=json", "--bodies", "each", "--areal-density", "1", tie))
        self.assertEqual([r["pixels"] for r in each], [25, 25, 8])
        largest = records(run("--format=json", "--bodies", "largest", "--areal-density", "1",
                              tie))
        self.assertEqual(largest, each[:1])
        # --length is the largest body's extent, rows 2 to 6, not that of every body pixel.
        scaled = records(run("--format=json", "--bodies", "largest", "--length", "0.4", tie))
        self.assertAlmostEqual(scaled[0]["pixel_size_m"], 0.1, places=15)
        whole = records(run("--format=json", "--length", "0.4", tie))
        self.assertAlmostEqual(whole[0]["pixel_size_m"], 0.04, places=15)
        filled = records(run("--format=json", "--bodies", "each", "--fill-holes", tie))
        self.assertEqual([r["pixels"] for r in filled], [25, 25, 9])
        self.assertEqual(records(run("--format=json", "--fill-holes", tie))[0]["pixels"], 59)
        triangle = records(run("--format=json", "-t", "auto:triangle", tie))[0]
        self.assertEqual((triangle["threshold_method"], triangle["pixels"]), ("triangle", 58))

    def test_too_many_bodies_is_the_pictures_error_naming_the_options(self):
        checker = os.path.join(self.dir, "checker.bmp")
        write_bmp(checker, 30, 30, lambda x, y: (x + y) % 2 == 0)
        result = run("--format=json", "--bodies", "each", "--connectivity", "4",
                     "--max-bodies", "100", checker)
        self.assertEqual(result.returncode, 1)
        error = records(result)[0]["error"]
        for name in ("100", "--min-pixels", "--max-bodies"):
            self.assertIn(name, error)
        self.assertEqual(len(records(run("--format=json", "--bodies", "each", "--connectivity",
                                         "4", "--max-bodies", "421", checker))), 421)

    def test_a_region_leaves_the_ruler_out_and_one_outside_is_an_error(self):
        whole = records(run("--format=json", self.ruler))[0]
        part = records(run("--format=json", "--region", "-5,-5,15,13", self.ruler))[0]
        self.assertGreater(whole["pixels"], 16)
        self.assertEqual((part["pixels"], part["centroid_px"]), (16, [5.5, 3.5]))
        outside = run("--format=json", "--region", "40,0,5,5", self.ruler)
        self.assertEqual(outside.returncode, 1)
        self.assertIn("region", records(outside)[0]["error"])

    def test_csv_names_the_bodies_and_every_record_its_rule_and_orientation(self):
        one = list(csv.reader(io.StringIO(run("--format=csv", self.three).stdout.decode())))
        self.assertEqual(one[0][:8], ["file", "ok", "error", "width", "height", "orientation",
                                      "threshold", "threshold_method"])
        self.assertNotIn("body", one[0])
        rows = list(csv.DictReader(io.StringIO(
            run("--format=csv", "--bodies", "each", self.three).stdout.decode())))
        self.assertEqual([(r["body"], r["bbox_px.width"], r["touches_edge"]) for r in rows],
                         [("1", "3", "true"), ("2", "1", "false"), ("3", "2", "false")])
        self.assertEqual({r["threshold_method"] for r in rows}, {"fixed"})

    def test_the_camera_orientation_turns_the_picture_upright(self):
        if shutil.which("exiftool") is None:
            self.skipTest("exiftool is not installed")
        # A 6 x 4 picture, stored sideways: a bar in column 1, rows 1..2.
        tagged = os.path.join(self.dir, "sideways.png")
        write_png(tagged, 6, 4, lambda x, y: (0, 0, 0) if x == 1 and 1 <= y <= 2
                  else (255, 255, 255))
        untagged = os.path.join(self.dir, "sideways-untagged.png")
        shutil.copyfile(tagged, untagged)
        subprocess.run(["exiftool", "-q", "-n", "-Orientation=6", "-overwrite_original",
                        tagged], check=True)
        upright = records(run("--format=json", "--bodies", "each", tagged))[0]
        # Turned a quarter clockwise: stored (x, y) is upright (3 - y, x).
        self.assertEqual((upright["width"], upright["height"], upright["orientation"]),
                         (4, 6, 6))
        self.assertEqual(upright["centroid_px"], [1.5, 1])
        self.assertEqual(upright["bbox_px"], {"x": 1, "y": 1, "width": 2, "height": 1})
        self.assertEqual((upright["first_row"], upright["last_row"]), (1, 1))
        stored = records(run("--format=json", "--orientation", "stored", tagged))[0]
        self.assertEqual((stored["width"], stored["centroid_px"]), (6, [1, 1.5]))
        self.assertEqual((stored["first_row"], stored["last_row"]), (1, 2))
        # The window shows the picture as stored: a press at x = 400 of its 582 display columns
        # (the upright picture shows 258) is the untagged file's press, tag or no tag.
        pressed = [records(run("--format=json", "--window-point", "400,200", "--axis",
                               "vertical", f))[0]["window"] for f in (tagged, untagged)]
        self.assertGreater(pressed[0]["moment_kgm2"], 0)
        self.assertEqual(pressed[0], pressed[1])

    def test_a_tagged_picture_measured_upright_is_the_picture_turned_upright(self):
        tools = ["exiftool", "convert", "cjpeg", "cwebp", "ppm2tiff"]
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            self.skipTest(" and ".join(missing) + " not installed")
        folder = os.path.join(self.dir, "turned")
        os.mkdir(folder)
        # Black blocks of 8 x 8 pixels on white, on every side and in every corner: the upright
        # picture's row 0 and column 0 are two of the four sides, whichever the turn.
        blocks = ["D.DD.D", "......", "D.D...", "D...DD"]
        stored_png = os.path.join(folder, "drawn.png")
        write_png(stored_png, 48, 32, lambda x, y: (0, 0, 0) if blocks[y // 8][x // 8] == "D"
                  else (255, 255, 255))
        formats = ["jpg", "png", "tif", "webp"]
        stored = {f: os.path.join(folder, "stored." + f) for f in formats}
        for f in formats:
            save_as(stored_png, stored[f])
        # Each format stored with each tag, and the same picture turned upright by ImageMagick
        # and saved without a tag.
        tagged, turned = {}, {}
        for tag, name in enumerate(ORIENTATIONS, 1):
            upright_png = os.path.join(folder, f"upright{tag}.png")
            subprocess.run(["convert", stored_png, "-orient", name, "-auto-orient", "-strip",
                            "PNG24:" + upright_png], check=True)
            for f in formats:
                tagged[f, tag] = os.path.join(folder, f"tagged{tag}.{f}")
                shutil.copyfile(stored[f], tagged[f, tag])
                turned[f, tag] = os.path.join(folder, f"turned{tag}.{f}")
                save_as(upright_png, turned[f, tag])
            subprocess.run(["exiftool", "-q", "-n", f"-Orientation={tag}", "-overwrite_original",
                            *(tagged[f, tag] for f in formats)], check=True)
        pictures = sorted(tagged)

        def measured(*options, files):
            """Each file's records under the options, without their file names."""
            result = run("--format=json", *options, *files)
            self.assertEqual(result.returncode, 0, result.stderr)
            found = {}
            for record in records(result):
                found.setdefault(record.pop("file"), []).append(record)
            return found

        def without_orientation(found, orientation):
            self.assertEqual({r.pop("orientation") for r in found}, {orientation})
            return found

        files = [tagged[p] for p in pictures] + [turned[p] for p in pictures]
        for options in (["--bodies", "each", "-t", "382"], ["--bodies", "each", "-t", "auto"],
                        ["--bodies", "each", "-t", "auto:local"],
                        ["--bodies", "one", "-t", "382"], ["--bodies", "one", "-t", "auto"]):
            found = measured(*options, files=files)
            for f, tag in pictures:
                with self.subTest(options=options, format=f, orientation=tag):
                    self.assertEqual(without_orientation(found[tagged[f, tag]], tag),
                                     without_orientation(found[turned[f, tag]], 1))
        # The window's own press measures the picture as stored, tag or no tag; the records
        # beside it stay upright.
        vertical = ["-t", "382", "--axis", "vertical"]
        upright = measured(*vertical, files=[turned[p] for p in pictures])
        pressed = measured(*vertical, "--window-point", "150,250",
                           files=list(stored.values()) + [tagged[p] for p in pictures])
        for f, tag in pictures:
            with self.subTest(window=True, format=f, orientation=tag):
                [window] = pressed[tagged[f, tag]]
                self.assertGreater(window["window"]["moment_kgm2"], 0)
                self.assertEqual(window.pop("window"), pressed[stored[f]][0]["window"])
                self.assertEqual(without_orientation([window], tag),
                                 without_orientation(upright[turned[f, tag]], 1))

    def test_annotate_draws_each_body_in_a_colour_of_its_own(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run("-q", "--body", "light", "-t", "auto", "--bodies", "each",
                         "--annotate", folder, self.coins)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(folder, "coins.jpg.png"), "rb") as png:
                self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")

    def test_local_threshold_finds_every_coin_of_an_unevenly_lit_photo(self):
        coins = "/usr/lib/python3/dist-packages/skimage/data/coins.png"
        if not os.path.exists(coins):
            self.skipTest("scikit-image's coins photo is not installed")
        options = ["--body", "light", "--fill-holes", "--min-pixels", "100", "--bodies", "each"]
        found = records(run("--format=json", "-t", "auto:local", *options, coins))
        self.assertEqual(len(found), 24)
        self.assertEqual({(r["threshold_method"], r["threshold_radius_px"]) for r in found},
                         {("local", 32)})
        # One coin each: none merged with the cloth or with another coin (the largest coin is
        # about 64 pixels across), and each a round body, not a speck.
        for coin in found:
            box = coin["bbox_px"]
            self.assertLessEqual(max(box["width"], box["height"]), 70, coin["body"])
            self.assertGreater(coin["pixels"], 0.5 * box["width"] * box["height"], coin["body"])
            self.assertFalse(coin["touches_edge"] and coin["pixels"] > 3500)
        # One threshold over the whole photo takes the bright cloth with a coin.
        plain = records(run("--format=json", "-t", "auto", *options, coins))
        self.assertGreater(max(r["bbox_px"]["width"] for r in plain), 100)
        # The text names the method and the radius; CSV gives the radius a column.
        text = run("-t", "auto:local:40", *options, coins).stdout.decode()
        self.assertIn("(local, radius 40 px), light bodies", text)
        table = list(csv.DictReader(io.StringIO(
            run("--format=csv", "-t", "auto:local", *options, coins).stdout.decode())))
        self.assertEqual({row["threshold_radius_px"] for row in table}, {"32"})

    def test_edge_shares_give_a_blurred_discs_area_and_centroid(self):
        # A dark disc of radius 25 on a light background, even and lit from one side (the body
        # as a quarter of the light there): counted by shares its area is within a hundredth of
        # a pixel a pixel of its outline, whole pixels miss it by more, on the same mask.
        cx, cy, radius, size = 120.3, 119.7, 25.0, 240
        cover = blurred_disc(cx, cy, radius, size)
        area, outline = math.pi * radius * radius, 2 * math.pi * radius
        lights = {"even": lambda x: 200, "uneven": lambda x: 140 + x // 3}
        thresholds = {"even": ["auto", "auto:triangle", "auto:local"], "uneven": ["auto:local:30"]}
        with tempfile.TemporaryDirectory() as folder:
            for name, light in lights.items():
                path = os.path.join(folder, name + ".png")
                write_png(path, size, size,
                          lambda x, y: (round(light(x) * (1 - 0.75 * cover[y][x])),) * 3)
                for threshold in thresholds[name]:
                    with self.subTest(light=name, threshold=threshold):
                        options = ["--format=json", "-t", threshold, "--bodies", "largest", path]
                        whole = records(run(*options))[0]
                        share = records(run("--edges", "share", *options))[0]
                        self.assertNotIn("edges", whole)
                        self.assertEqual(share["edges"], "share")
                        self.assertEqual(share["pixels"], whole["pixels"])
                        self.assertEqual(share["bbox_px"], whole["bbox_px"])
                        error = abs(share["area_m2"] - area)
                        self.assertLess(error, 0.01 * outline)
                        self.assertGreater(abs(whole["area_m2"] - area), 2 * error)
                        for got, true in zip(share["centroid_px"], (cx, cy)):
                            self.assertAlmostEqual(got, true, delta=0.2)

    def test_edge_shares_without_the_sheet_need_an_automatic_threshold(self):
        # Asked whole, a record is today's to the byte; a fixed threshold refuses shares.
        options = ["--format=json", "--body", "light", "-t", "auto", "--bodies", "each",
                   self.coins]
        self.assertEqual(run("--edges", "whole", *options).stdout, run(*options).stdout)
        for threshold in ("200", None):
            args = ["--edges", "share", self.three]
            if threshold:
                args = ["-t", threshold] + args
            result = run(*args)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(b"--edges: share judges each edge pixel from its R + G + B, which only "
                          b"an automatic threshold", result.stderr)
        table = list(csv.DictReader(io.StringIO(run(
            "--format=csv", "--edges", "share", *options[1:]).stdout.decode())))
        self.assertEqual({row["edges"] for row in table}, {"share"})
        self.assertIn(b", edges share", run("--edges", "share", *options[1:]).stdout)

    def test_local_threshold_counts_the_coins_edges_by_shares(self):
        coins = "/usr/lib/python3/dist-packages/skimage/data/coins.png"
        if not os.path.exists(coins):
            self.skipTest("scikit-image's coins photo is not installed")
        options = ["--format=json", "--body", "light", "-t", "auto:local", "--fill-holes",
                   "--min-pixels", "100", "--bodies", "each", coins]
        whole = records(run(*options))
        share = records(run("--edges", "share", *options))
        self.assertEqual(len(share), 24)
        for w, s in zip(whole, share):
            with self.subTest(body=s["body"]):
                self.assertEqual((s["pixels"], s["bbox_px"]), (w["pixels"], w["bbox_px"]))
                # The edge moves by less than two pixels along the coin's outline: the most on
                # the dim coin at the top left, whose rim the mask cuts off at the top.
                outline = 2 * math.sqrt(math.pi * w["pixels"])
                self.assertLess(abs(s["area_m2"] - w["area_m2"]), 2 * outline)

    def test_usage_errors_of_the_new_options(self):
        b = self.three
        cases = [
            (["--min-pixels", "-1", b], "--min-pixels: '-1'"),
            (["--max-bodies", "0", b], "--max-bodies: '0'"),
            (["--region", "0,0,0,5", b], "--region: '0,0,0,5'"),
            (["--region", "1,2,3", b], "--region: '1,2,3' is not X,Y,W,H"),
            (["--threshold", "auto:foo", b], "--threshold: 'auto:foo'"),
            (["-t", "auto:local:0", b], "--threshold: 'auto:local:0' has a radius of less than 1"),
            (["-t", "auto:local:-4", b], "--threshold: 'auto:local:-4' has a radius of less"),
            (["-t", "auto:local:x", b], "--threshold: 'auto:local:x' has no radius in whole"),
            (["-t", "auto:local", "--sheet", "a4", b], "--threshold: auto:local is for pictures"),
            (["--bodies", "each", "--mass", "2", b], "--mass: is one body's mass"),
            (["--bodies", "each", "--length", "0.1", b], "--length: is one body's extent"),
            (["--bodies", "some", b], "--bodies: 'some'"),
            (["--connectivity", "6", b], "--connectivity: '6'"),
            (["--body", "grey", b], "--body: 'grey'"),
            (["--orientation", "sideways", b], "--orientation: 'sideways'"),
            (["--mass", "-2", b], "--mass: '-2' is not greater than zero"),
            (["--mass", "0", b], "--mass: '0' is not greater than zero"),
            (["--window-point", "1,1", "--mass", "0", b], "--mass: '0'"),
            (["--window-point", "1,1", "--bodies", "each", b], "--window-point"),
            (["--window-point", "1,1", "--body", "light", b], "--window-point"),
        ]
        for args, fault in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(fault, result.stderr.decode())

    def test_a_picture_of_one_colour_has_no_automatic_threshold(self):
        blank = os.path.join(self.dir, "blank.bmp")
        write_bmp(blank, 8, 6, lambda x, y: False)
        for method in ("auto", "auto:local"):
            result = run("--format=json", "-t", method, blank)
            self.assertEqual(result.returncode, 1)
            self.assertIn("separates nothing", records(result)[0]["error"])
        # A radius past the picture's longer side is the picture's error, naming the option.
        wide = run("--format=json", "-t", "auto:local:13", self.three)
        self.assertEqual(records(wide)[0]["error"],
                         "--threshold: the radius 13 of auto:local is larger than the picture, "
                         "12 x 8.")
        # A single pixel: --length has no extent to scale by.
        dot = os.path.join(self.dir, "dot.bmp")
        write_bmp(dot, 8, 6, lambda x, y: (x, y) == (3, 4))
        single = run("--format=json", "--length", "0.1", dot)
        self.assertEqual(single.returncode, 1)
        self.assertIn("one row", records(single)[0]["error"])
        # The record gives the pixel's true extent; the press computes from the window's own
        # rows, 4 to 0, which give the window no moment.
        pressed = records(run("--format=json", "--window-point", "5,5", dot))[0]
        self.assertEqual((pressed["first_row"], pressed["last_row"]), (4, 4))
        self.assertEqual(pressed["window"]["moment_kgm2"], 0)


if __name__ == "__main__":
    unittest.main()
