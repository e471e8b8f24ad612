"""The wirolit module against wirolit-measure: the same records for the same pictures and
options, the arrays it takes, its errors and its help."""

import locale
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import wirolit
from support import MEASURE, command_line_records, write_bmp

RECORD_CASES = [
    ("disc.bmp", dict(threshold=382, length=0.3, mass=2),
     ["-t", "382", "--length", "0.3", "--mass", "2"]),
    ("coins.jpg", dict(body="light", threshold="auto", bodies="each", pixel_size=0.00025,
                       areal_density=7.8),
     ["--body", "light", "-t", "auto", "--bodies", "each", "--pixel-size", "0.00025",
      "--areal-density", "7.8"]),
    ("bracket.jpg", dict(threshold="auto:triangle", axis="oblique", angle=30,
                         through=(100.5, 80), density=2700, thickness=0.002),
     ["-t", "auto:triangle", "--axis", "oblique", "--angle", "30", "--through", "100.5,80",
      "--density", "2700", "--thickness", "0.002"]),
    ("plate_with_hole.bmp", dict(region=(20, 10, 400, 300), bodies="largest", fill_holes=True,
                                 min_pixels=50, connectivity=4),
     ["--region", "20,10,400,300", "--bodies", "largest", "--fill-holes", "--min-pixels", "50",
      "--connectivity", "4"]),
    ("disc.bmp", dict(threshold=382, window_point=(260, 194), length=0.3),
     ["-t", "382", "--window-point", "260,194", "--length", "0.3"]),
    # The paper found by its markers, and a picture without a sheet as without sheet=.
    ("sheet-photo.jpg", dict(sheet="auto"), ["--sheet", "a4"]),
    ("coins.jpg", dict(sheet="auto", body="light", bodies="each"),
     ["--body", "light", "--bodies", "each"]),
    # The edges by their shares under an automatic threshold without the sheet.
    ("coins.jpg", dict(body="light", threshold="auto", bodies="each", edges="share"),
     ["--body", "light", "-t", "auto", "--bodies", "each", "--edges", "share"]),
]


@pytest.mark.parametrize("name, options, arguments", RECORD_CASES)
def test_records_equal_the_command_line(sample, name, options, arguments):
    expected = command_line_records(sample(name), *arguments)
    measured = wirolit.measure(pathlib.Path(sample(name)), **options)
    got = [b.to_dict() for b in measured.bodies]
    assert got == expected
    assert measured.file == sample(name)
    if options.get("bodies") == "each":
        assert len(got) > 1
        assert measured.to_dict()["bodies"] == expected
        assert measured.bodies[2].pixels == expected[2]["pixels"]
    else:
        assert measured.to_dict() == expected[0]
        assert measured.centroid_px == expected[0]["centroid_px"]
        assert measured.principal_axes == expected[0]["principal_axes"]


def test_arrays_measure_as_their_pictures(sample):
    rgb = wirolit.read_picture(sample("disc.bmp"))
    assert (rgb.shape, rgb.dtype) == ((388, 520, 3), np.uint8)
    from_file = wirolit.measure(sample("disc.bmp"), threshold=382).to_dict()
    from_array = wirolit.measure(rgb, threshold=382).to_dict()
    assert from_array == {**from_file, "file": "<array>"}

    grey = (np.arange(300 * 200) % 251).astype(np.uint8).reshape(200, 300)
    assert (wirolit.measure(grey, threshold=300).to_dict()
            == wirolit.measure(np.repeat(grey[:, :, None], 3, 2), threshold=300).to_dict())

    # A mask is black body on white; its first row and column are never body.
    mask = np.zeros((50, 60), bool)
    mask[0:20, 0:30] = True
    mask[30:40, 40:55] = True
    measured = wirolit.measure(mask, bodies="each", pixel_size=0.5)
    picture = np.where(mask[:, :, None], 0, 255).astype(np.uint8).repeat(3, 2)
    assert measured.to_dict() == wirolit.measure(picture, bodies="each", pixel_size=0.5).to_dict()
    assert [b.pixels for b in measured.bodies] == [19 * 29, 150]
    inner = mask.copy()
    inner[0, :] = inner[:, 0] = False
    assert (wirolit.mass_properties(inner[:20, :30], pixel_size=0.5)["pixels"]
            == measured.bodies[0].pixels)


@pytest.mark.skipif(shutil.which("exiftool") is None, reason="exiftool is not installed")
def test_upright_and_stored_pictures(sample, tmp_path):
    tagged = str(tmp_path / "turned.jpg")
    shutil.copy(sample("bracket.jpg"), tagged)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", tagged],
                   check=True)
    stored = wirolit.read_picture(tagged, orientation="stored")
    upright = wirolit.read_picture(tagged)
    np.testing.assert_array_equal(upright, np.rot90(stored, -1))
    assert wirolit.measure(tagged).to_dict() == command_line_records(tagged)[0]
    assert (wirolit.measure(tagged, orientation="stored").to_dict()
            == command_line_records(tagged, "--orientation", "stored")[0])


@pytest.mark.parametrize("kind", ["blank", "missing", "folder"])
def test_a_picture_that_cannot_be_measured(tmp_path, kind):
    path = str(tmp_path / {"blank": "blank.bmp", "missing": "missing.png", "folder": ""}[kind])
    if kind == "blank":
        write_bmp(path, np.full((20, 30, 3), 255, np.uint8))
    expected = command_line_records(path)[0]["error"]
    with pytest.raises(wirolit.PictureError) as caught:
        wirolit.measure(path)
    assert str(caught.value) == expected
    assert isinstance(caught.value, ValueError)
    if kind == "missing":
        with pytest.raises(wirolit.PictureError) as caught:
            wirolit.read_picture(path)
        assert str(caught.value) == expected


@pytest.mark.parametrize("options, error, name", [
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
])
def test_wrong_options_name_themselves(sample, options, error, name):
    with pytest.raises(error, match=name):
        wirolit.measure(sample("disc.bmp"), **options)


def test_wrong_arguments_name_themselves(sample):
    for picture in [3, None, b"\x00"]:
        with pytest.raises(TypeError, match="picture"):
            wirolit.measure(picture)
    with pytest.raises(ValueError, match="orientation"):
        wirolit.read_picture(sample("disc.bmp"), orientation="sideways")
    with pytest.raises(ValueError, match="--mass"):
        wirolit.mass_properties(np.ones((3, 3), bool), mass=1, areal_density=2)


_BASE = np.random.default_rng(5).random((301, 517)) < 0.3
MASK_LAYOUTS = {
    "C": _BASE,
    "Fortran": np.asfortranarray(_BASE),
    "strided": _BASE[::2, ::3],
    "negative strides": _BASE[::-1, ::-2],
    "transposed": _BASE.T,
    "uint8": _BASE.astype(np.uint8) * 7,
    "column of a 3-D array": np.stack([_BASE, ~_BASE], axis=2)[:, :, 0],
    "not writeable": np.frombuffer(_BASE.tobytes(), bool).reshape(_BASE.shape),
}


@pytest.mark.parametrize("mask", MASK_LAYOUTS.values(), ids=MASK_LAYOUTS.keys())
def test_any_layout_of_the_mask(mask):
    got = wirolit.mass_properties(mask, pixel_size=0.002, areal_density=3)
    assert got == wirolit.mass_properties(np.ascontiguousarray(mask != 0), pixel_size=0.002,
                                          areal_density=3)
    # The count and the centroid from exact integer sums of the body elements.
    ys, xs = np.nonzero(mask)
    assert got["pixels"] == len(xs)
    assert got["centroid_px"] == [int(xs.sum()) / len(xs), int(ys.sum()) / len(xs)]
    assert got["mass_kg"] == pytest.approx(len(xs) * 0.002 * 0.002 * 3, abs=1e-14)


def test_the_fields_of_a_measurement(sample):
    measured = wirolit.measure(sample("disc.bmp"), threshold=382, pixel_size=0.001, mass=2)
    mask = wirolit.read_picture(sample("disc.bmp")).astype(int).sum(axis=2) <= 382
    mask[0, :] = mask[:, 0] = False
    got = wirolit.mass_properties(mask, pixel_size=0.001, mass=2)
    assert got == {k: measured.to_dict()[k] for k in got}


_RGB = np.zeros((40, 50, 3), np.uint8)
_RGB[10:30, 10:40] = 255
_FROZEN = np.zeros((20, 20), bool)
_FROZEN[5:9, 5:12] = True
_FROZEN.setflags(write=False)
ARRAYS = {
    "0-d": np.array(True),
    "1-d": np.ones(10, bool),
    "4 channels": np.zeros((10, 10, 4), np.uint8),
    "2 channels": np.zeros((10, 10, 2), np.uint8),
    "float": np.ones((10, 10)),
    "int64": np.ones((10, 10), np.int64),
    "negative strides": _RGB[::-1, ::-1],
    "empty": np.zeros((0, 10), bool),
    "empty 3-D": np.zeros((10, 0, 3), np.uint8),
    "1 x 1": np.ones((1, 1), bool),
    "not writeable": _FROZEN,
    "Fortran order": np.asfortranarray(_RGB),
    "4-D": np.zeros((2, 2, 2, 3), np.uint8),
    "object": np.array([[object()]]),
    "list": [[0, 255], [255, 0]],
}


@pytest.mark.parametrize("function", [wirolit.measure, wirolit.mass_properties],
                         ids=["measure", "mass_properties"])
@pytest.mark.parametrize("array", ARRAYS.values(), ids=ARRAYS.keys())
def test_no_array_crashes(function, array):
    try:
        function(array)
    except (TypeError, ValueError):
        pass


def test_arrays_of_any_layout_are_read_through_their_strides():
    assert wirolit.measure(_FROZEN).pixels == 28
    assert wirolit.measure(_RGB[::-1, ::-1], body="light").pixels == 20 * 30
    assert (wirolit.measure(np.asfortranarray(_RGB), body="light").to_dict()
            == wirolit.measure(_RGB, body="light").to_dict())
    with pytest.raises(TypeError, match="picture"):
        wirolit.measure(np.zeros((10, 10, 4), np.uint8))
    with pytest.raises(ValueError, match="mask"):
        wirolit.mass_properties(np.zeros((0, 10), bool))


def test_every_option_of_the_command_line_is_explained():
    text = subprocess.run([MEASURE, "--help"], capture_output=True, text=True,
                          check=True).stdout
    doc = wirolit.measure.__doc__
    for option in ["threshold", "region", "bodies", "min_pixels", "pixel_size", "through",
                   "window_point", "areal_density"]:
        assert "\n    " + option + "=" in doc
    assert "Metres per pixel" in doc
    assert "Metres per pixel" in text
    assert "files_from" not in doc
    for function in [wirolit.measure, wirolit.read_picture, wirolit.mass_properties,
                     wirolit.Measurement.to_dict]:
        assert function.__doc__


def test_records_are_python_values_of_the_json_report(sample):
    """The fields come as the values the JSON report's text reads back as: a float for every
    number the record measures, even one that happens to be whole."""
    body = wirolit.measure(sample("disc.bmp"), threshold=382).bodies[0]
    assert type(body.pixels) is int and type(body.ok) is bool
    for name in ["pixel_size_m", "area_m2", "mass_kg"]:
        assert type(getattr(body, name)) is float, name
    assert body.pixel_size_m == 1.0
    assert all(type(v) is float for v in body.centroid_px)
    assert all(type(v) is float for v in body.inertia_centroid_kgm2.values())
    assert [sorted(a) for a in body.principal_axes] == [["angle_deg", "moment_kgm2"]] * 2
    assert body.axis["angle_deg"] is None
    # A copy: changing it changes nothing of the measurement.
    record = body.to_dict()
    record["centroid_px"][0] = -1.0
    assert body.centroid_px[0] != -1.0


def test_the_docstring_speaks_python():
    doc = wirolit.measure.__doc__
    options = doc[doc.index("Options:"):]
    words = " ".join(options.split())
    assert "--" not in options
    assert 'or above it with body="light";' in words
    assert "(needs scale_length)" in words
    assert "share then needs an automatic threshold)" in words
    assert "\n    region=(X, Y, W, H)\n" in options
    assert "\n    fill_holes=True\n" in options
    assert "print_sheet" not in options
    keywords = {line.split("=")[0].strip() for line in options.splitlines()
                if line.startswith("    ") and not line.startswith("     ")}
    assert keywords == set(wirolit._OPTIONS)


def test_print_sheet_writes_the_printable_sheet(tmp_path):
    path = tmp_path / "sheet.pdf"
    before = locale.setlocale(locale.LC_ALL)
    wirolit.print_sheet("letter", path)
    # The fonts' application object leaves the interpreter's locale as it was.
    assert locale.setlocale(locale.LC_ALL) == before
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True)
    assert "612 x 792 pts (letter)" in info.stdout
    expected = subprocess.run([MEASURE, "--print-sheet", "letter", "-o", "-"],
                              capture_output=True, check=True).stdout
    assert path.read_bytes() == expected
    with pytest.raises(ValueError, match="paper: 'a5'"):
        wirolit.print_sheet("a5", path)
    with pytest.raises(wirolit.PictureError, match="Cannot create file"):
        wirolit.print_sheet("a4", tmp_path / "missing" / "sheet.pdf")
