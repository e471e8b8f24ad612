"""The wirolit module against wirolit-measure: the same records for the same pictures and
options, the arrays it takes, its errors and its help."""

import os
import pathlib
import shutil
import subprocess
import unittest

import numpy as np

import wirolit
from support import command_line_records, samples, write_bmp


def sample(name):
    return os.path.join(samples(), name)


class RecordsTest(unittest.TestCase):
    def test_records_equal_the_command_line(self):
        cases = [
            ("disc.bmp", dict(threshold=382, length=0.3, mass=2),
             ["-t", "382", "--length", "0.3", "--mass", "2"]),
            ("coins.jpg", dict(body="light", threshold="auto", bodies="each", pixel_size=0.00025,
                               areal_density=7.8),
             ["--body", "light", "-t", "auto", "--bodies", "each", "--pixel-size", "0.00025",
              "--areal-density", "7.8"]),
            ("bracket.jpg", dict(threshold="auto:triangle", axis="oblique", angle=30,
                                 through=(100.5, 80), density=2700, thickness=0.002),
             ["-t", "auto:triangle", "--axis", "oblique", "--angle", "30", "--through",
              "100.5,80", "--density", "2700", "--thickness", "0.002"]),
            ("plate_with_hole.bmp", dict(region=(20, 10, 400, 300), bodies="largest",
                                         fill_holes=True, min_pixels=50, connectivity=4),
             ["--region", "20,10,400,300", "--bodies", "largest", "--fill-holes",
              "--min-pixels", "50", "--connectivity", "4"]),
            ("disc.bmp", dict(threshold=382, window_point=(260, 194), length=0.3),
             ["-t", "382", "--window-point", "260,194", "--length", "0.3"]),
        ]
        for name, options, arguments in cases:
            with self.subTest(name=name, options=options):
                expected = command_line_records(sample(name), *arguments)
                measured = wirolit.measure(pathlib.Path(sample(name)), **options)
                got = [b.to_dict() for b in measured.bodies]
                self.assertEqual(got, expected)
                self.assertEqual(measured.file, sample(name))
                if options.get("bodies") == "each":
                    self.assertGreater(len(got), 1)
                    self.assertEqual(measured.to_dict()["bodies"], expected)
                    self.assertEqual(measured.bodies[2].pixels, expected[2]["pixels"])
                else:
                    self.assertEqual(measured.to_dict(), expected[0])
                    self.assertEqual(measured.centroid_px, expected[0]["centroid_px"])
                    self.assertEqual(measured.principal_axes, expected[0]["principal_axes"])

    def test_arrays_measure_as_their_pictures(self):
        rgb = wirolit.read_picture(sample("disc.bmp"))
        self.assertEqual((rgb.shape, rgb.dtype), ((388, 520, 3), np.uint8))
        from_file = wirolit.measure(sample("disc.bmp"), threshold=382).to_dict()
        from_array = wirolit.measure(rgb, threshold=382).to_dict()
        self.assertEqual(from_array, {**from_file, "file": "<array>"})

        grey = (np.arange(300 * 200) % 251).astype(np.uint8).reshape(200, 300)
        self.assertEqual(wirolit.measure(grey, threshold=300).to_dict(),
                         wirolit.measure(np.repeat(grey[:, :, None], 3, 2),
                                         threshold=300).to_dict())

        # A mask is black body on white; its first row and column are never body.
        mask = np.zeros((50, 60), bool)
        mask[0:20, 0:30] = True
        mask[30:40, 40:55] = True
        measured = wirolit.measure(mask, bodies="each", pixel_size=0.5)
        picture = np.where(mask[:, :, None], 0, 255).astype(np.uint8).repeat(3, 2)
        self.assertEqual(measured.to_dict(),
                         wirolit.measure(picture, bodies="each", pixel_size=0.5).to_dict())
        self.assertEqual([b.pixels for b in measured.bodies], [19 * 29, 150])
        inner = mask.copy()
        inner[0, :] = inner[:, 0] = False
        self.assertEqual(wirolit.mass_properties(inner[:20, :30], pixel_size=0.5)["pixels"],
                         measured.bodies[0].pixels)

    def test_upright_and_stored_pictures(self):
        if shutil.which("exiftool") is None:
            self.skipTest("exiftool is not installed")
        tagged = os.path.join(samples(), "turned.jpg")
        shutil.copy(sample("bracket.jpg"), tagged)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", tagged],
                       check=True)
        stored = wirolit.read_picture(tagged, orientation="stored")
        upright = wirolit.read_picture(tagged)
        np.testing.assert_array_equal(upright, np.rot90(stored, -1))
        self.assertEqual(wirolit.measure(tagged).to_dict(), command_line_records(tagged)[0])
        self.assertEqual(wirolit.measure(tagged, orientation="stored").to_dict(),
                         command_line_records(tagged, "--orientation", "stored")[0])


class ErrorsTest(unittest.TestCase):
    def test_a_picture_that_cannot_be_measured(self):
        blank = os.path.join(samples(), "blank.bmp")
        write_bmp(blank, np.full((20, 30, 3), 255, np.uint8))
        for path in [blank, os.path.join(samples(), "missing.png"), samples()]:
            with self.subTest(path=path):
                expected = command_line_records(path)[0]["error"]
                with self.assertRaises(wirolit.PictureError) as caught:
                    wirolit.measure(path)
                self.assertEqual(str(caught.exception), expected)
                self.assertIsInstance(caught.exception, ValueError)
        with self.assertRaises(wirolit.PictureError) as caught:
            wirolit.read_picture(os.path.join(samples(), "missing.png"))
        self.assertEqual(str(caught.exception),
                         command_line_records(os.path.join(samples(), "missing.png"))[0]["error"])

    def test_wrong_arguments_name_themselves(self):
        disc = sample("disc.bmp")
        cases = [
            (dict(thresold=300), TypeError, "thresold"),
            (dict(format="csv"), TypeError, "format"),
            (dict(jobs=4), TypeError, "jobs"),
            (dict(threshold=800), ValueError, "--threshold"),
            (dict(threshold="auto:median"), ValueError, "--threshold"),
            (dict(threshold=True), TypeError, "threshold"),
            (dict(fill_holes=3), TypeError, "fill_holes"),
            (dict(pixel_size=-1), ValueError, "--pixel-size"),
            (dict(pixel_size=0.1, length=2), ValueError, "--pixel-size"),
            (dict(bodies="each", mass=2), ValueError, "--mass"),
            (dict(through=(1,)), ValueError, "--through"),
            (dict(region=object()), TypeError, "region"),
            (dict(axis="oblique"), ValueError, "--angle"),
        ]
        for options, error, name in cases:
            with self.subTest(options=options):
                with self.assertRaisesRegex(error, name):
                    wirolit.measure(disc, **options)
        for picture in [3, None, b"\x00"]:
            with self.subTest(picture=picture):
                with self.assertRaisesRegex(TypeError, "picture"):
                    wirolit.measure(picture)
        with self.assertRaisesRegex(ValueError, "orientation"):
            wirolit.read_picture(disc, orientation="sideways")
        with self.assertRaisesRegex(ValueError, "--mass"):
            wirolit.mass_properties(np.ones((3, 3), bool), mass=1, areal_density=2)


class MassPropertiesTest(unittest.TestCase):
    def reference(self, mask):
        """The count and the centroid from exact integer sums of the body elements."""
        ys, xs = np.nonzero(mask)
        return len(xs), [int(xs.sum()) / len(xs), int(ys.sum()) / len(xs)]

    def test_any_layout_of_the_mask(self):
        rng = np.random.default_rng(5)
        base = rng.random((301, 517)) < 0.3
        layouts = {
            "C": base,
            "Fortran": np.asfortranarray(base),
            "strided": base[::2, ::3],
            "negative strides": base[::-1, ::-2],
            "transposed": base.T,
            "uint8": base.astype(np.uint8) * 7,
            "column of a 3-D array": np.stack([base, ~base], axis=2)[:, :, 0],
            "not writeable": np.frombuffer(base.tobytes(), bool).reshape(base.shape),
        }
        for name, mask in layouts.items():
            with self.subTest(layout=name):
                got = wirolit.mass_properties(mask, pixel_size=0.002, areal_density=3)
                self.assertEqual(got, wirolit.mass_properties(np.ascontiguousarray(mask != 0),
                                                              pixel_size=0.002,
                                                              areal_density=3))
                pixels, centroid = self.reference(mask)
                self.assertEqual(got["pixels"], pixels)
                self.assertEqual(got["centroid_px"], centroid)
                self.assertAlmostEqual(got["mass_kg"], pixels * 0.002 * 0.002 * 3, places=14)

    def test_the_fields_of_a_measurement(self):
        measured = wirolit.measure(sample("disc.bmp"), threshold=382, pixel_size=0.001, mass=2)
        mask = wirolit.read_picture(sample("disc.bmp")).astype(int).sum(axis=2) <= 382
        mask[0, :] = mask[:, 0] = False
        got = wirolit.mass_properties(mask, pixel_size=0.001, mass=2)
        self.assertEqual(got, {k: measured.to_dict()[k] for k in got})


class ArrayTableTest(unittest.TestCase):
    def test_no_array_crashes(self):
        rgb = np.zeros((40, 50, 3), np.uint8)
        rgb[10:30, 10:40] = 255
        frozen = np.zeros((20, 20), bool)
        frozen[5:9, 5:12] = True
        frozen.setflags(write=False)
        table = {
            "0-d": np.array(True),
            "1-d": np.ones(10, bool),
            "4 channels": np.zeros((10, 10, 4), np.uint8),
            "2 channels": np.zeros((10, 10, 2), np.uint8),
            "float": np.ones((10, 10)),
            "int64": np.ones((10, 10), np.int64),
            "negative strides": rgb[::-1, ::-1],
            "empty": np.zeros((0, 10), bool),
            "empty 3-D": np.zeros((10, 0, 3), np.uint8),
            "1 x 1": np.ones((1, 1), bool),
            "not writeable": frozen,
            "Fortran order": np.asfortranarray(rgb),
            "4-D": np.zeros((2, 2, 2, 3), np.uint8),
            "object": np.array([[object()]]),
            "list": [[0, 255], [255, 0]],
        }
        for name, array in table.items():
            for function in (wirolit.measure, wirolit.mass_properties):
                with self.subTest(array=name, function=function.__name__):
                    try:
                        function(array)
                    except (TypeError, ValueError):
                        pass
        self.assertEqual(wirolit.measure(frozen).pixels, 28)
        self.assertEqual(wirolit.measure(rgb[::-1, ::-1], body="light").pixels, 20 * 30)
        self.assertEqual(wirolit.measure(np.asfortranarray(rgb), body="light").to_dict(),
                         wirolit.measure(rgb, body="light").to_dict())
        with self.assertRaisesRegex(TypeError, "picture"):
            wirolit.measure(np.zeros((10, 10, 4), np.uint8))
        with self.assertRaisesRegex(ValueError, "mask"):
            wirolit.mass_properties(np.zeros((0, 10), bool))


class HelpTest(unittest.TestCase):
    def test_every_option_of_the_command_line_is_explained(self):
        text = subprocess.run([os.environ["WIROLIT_MEASURE"], "--help"], capture_output=True,
                              text=True, check=True).stdout
        doc = wirolit.measure.__doc__
        for option in ["threshold", "region", "bodies", "min_pixels", "pixel_size", "through",
                       "window_point", "areal_density"]:
            self.assertIn("\n    " + option + "=", doc)
        self.assertIn("Metres per pixel", doc)
        self.assertIn("Metres per pixel", text)
        self.assertNotIn("files_from", doc)
        for function in [wirolit.measure, wirolit.read_picture, wirolit.mass_properties,
                         wirolit.Measurement.to_dict]:
            self.assertTrue(function.__doc__)


if __name__ == "__main__":
    unittest.main()
