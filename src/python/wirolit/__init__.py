"""Mass properties of flat bodies from pictures: the core of wirolit-measure for Python.

read_picture(path) gives a picture as a NumPy array; measure(picture, **options) measures a
file or an array with the command line's options; mass_properties(mask) gives the exact mass
properties of any 2-D mask; print_sheet(paper, path) writes the printable sheet for photos;
wirolit.dask.measure_files spreads a batch over a Dask cluster.
The numbers are the command line's own, bit for bit: every call goes through the same core.
"""

from __future__ import annotations

import copy
import os
import textwrap

from . import _wirolit
from ._wirolit import PictureError, __version__

__all__ = [
    "Measurement",
    "Body",
    "PictureError",
    "measure",
    "mass_properties",
    "print_sheet",
    "read_picture",
    "__version__",
]

# The fields of a record that describe the picture rather than one of its bodies.
_PICTURE_FIELDS = (
    "file",
    "ok",
    "width",
    "height",
    "orientation",
    "threshold",
    "threshold_method",
)

# The measurement's options, by keyword: the command line's name and whether it takes a value.
_OPTIONS = {option["keyword"]: option for option in _wirolit.options()}


def _option_text(name: str, value: object) -> str:
    if isinstance(value, bool):
        raise TypeError(f"{name}: True or False is a flag, not a value")
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return value
    if isinstance(value, (tuple, list)):
        return ",".join(_option_text(name, v) for v in value)
    raise TypeError(f"{name}: {type(value).__name__} is not an option value")


def _arguments(function: str, options: dict) -> list[tuple[str, str]]:
    """The option table's (name, text) pairs of keyword options: a flag given when True, None
    left out, a pair or a box joined with commas."""
    arguments = []
    for name, value in options.items():
        option = _OPTIONS.get(name)
        if option is None:
            raise TypeError(f"{function}() got an unexpected keyword argument '{name}'")
        if value is None:
            continue
        if option["value"] == "flag":
            if not isinstance(value, bool):
                raise TypeError(f"{name}: a flag is True or False, not {value!r}")
            if value:
                arguments.append((option["name"], ""))
        else:
            arguments.append((option["name"], _option_text(name, value)))
    return arguments


def _picture_argument(picture):
    if isinstance(picture, (str, os.PathLike)):
        path = os.fspath(picture)
        return os.fsdecode(path) if isinstance(path, bytes) else path
    return picture


class Body:
    """One record of the command line's JSON report as Python values: its fields as attributes
    (pixels, centroid_px, mass_kg, principal_axes, ...), to_dict() the record itself."""

    def __init__(self, record: dict):
        self._record = record

    def __getattr__(self, name):
        try:
            return self.__dict__["_record"][name]
        except KeyError:
            raise AttributeError(f"the record has no field '{name}'") from None

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._record))

    def __repr__(self):
        return f"{type(self).__name__}({self._record!r})"

    def to_dict(self) -> dict:
        """The record as wirolit-measure --format json writes it, key for key."""
        return copy.deepcopy(self._record)


class Measurement(Body):
    """One picture measured. With bodies "one" or "largest" it is the picture's one record;
    with bodies="each", .bodies lists one Body a record and the picture's own fields (file,
    width, height, orientation, threshold, threshold_method) stay attributes here. .bodies is a
    list in every mode."""

    def __init__(self, records: list[dict], each: bool):
        self.bodies = [Body(r) for r in records]
        self._each = each
        picture = {k: records[0][k] for k in _PICTURE_FIELDS if k in records[0]}
        super().__init__(records[0] if not each else picture)

    def to_dict(self) -> dict:
        """The record as wirolit-measure --format json writes it; with bodies="each", the
        picture's fields and "bodies", the list of every body's record."""
        if not self._each:
            return super().to_dict()
        return {**super().to_dict(), "bodies": [b.to_dict() for b in self.bodies]}


def read_picture(path, orientation: str = "upright"):
    """read_picture(path, orientation="upright") -> numpy.ndarray

    The picture of a file as a height x width x 3 uint8 RGB array, read by the readers of
    wirolit-measure (BMP, JPEG, PNG, WebP, TIFF, HEIF and AVIF) within their limits (at most
    2^28 pixels). "upright" turns it as the camera's orientation tag says, "stored" keeps the
    layout of the file. A file that cannot be read raises PictureError with the command line's
    text."""
    path = _picture_argument(path)
    if not isinstance(path, str):
        raise TypeError(f"path: a str or os.PathLike, not {type(path).__name__}")
    if not isinstance(orientation, str):
        raise TypeError(f"orientation: a str, not {type(orientation).__name__}")
    return _wirolit.read_picture(path, orientation)


def measure(picture, **options) -> Measurement:
    picture = _picture_argument(picture)
    records = _wirolit.measure(picture, _arguments("measure", options))
    if not records[0]["ok"]:
        raise PictureError(records[0]["error"])
    return Measurement(records, options.get("bodies") == "each")


def _keyword_help() -> str:
    """Each option of the table, written as this function's keyword."""
    lines = []
    for keyword, option in _OPTIONS.items():
        value = option["value_name"]
        if option["value"] == "flag":
            value = "True"
        elif "," in value:
            value = "(" + value.replace(",", ", ") + ")"
        lines.append(f"    {keyword}={value}\n" + textwrap.fill(option["help"], 92,
                                                                 initial_indent=" " * 8,
                                                                 subsequent_indent=" " * 8))
    return "\n".join(lines)


measure.__doc__ = (
    """measure(picture, **options) -> Measurement

Measures one picture as wirolit-measure does, with the same options written as keywords:
snake case for the option's name, True for a flag, a number or a text for a value, a pair or
a box as a tuple (through=(x, y), region=(x, y, w, h)). picture is a path (str or
os.PathLike), an RGB uint8 array (height x width x 3), a grey uint8 array (height x width,
R = G = B = the grey) or a bool mask (True is body: measured as black body on white at the
default dark threshold; row 0 and column 0 are never body, as in every picture).

Measurement.to_dict() equals wirolit-measure's --format json record for the same input and
options, key for key and number for number; its fields are attributes (.pixels,
.centroid_px, .mass_kg, .principal_axes, ...). A picture that cannot be measured raises
PictureError (a ValueError) with the command line's text; an unknown keyword raises
TypeError, a wrong value ValueError naming the option.

Options:
"""
    + _keyword_help()
)


def mass_properties(mask, pixel_size: float = 1.0, mass=None, areal_density=None) -> dict:
    """mass_properties(mask, pixel_size=1.0, mass=None, areal_density=None) -> dict

    The exact mass properties of every nonzero element of a 2-D bool or uint8 array, as the
    record's fields: pixels, pixel_size_m, area_m2, mass_kg, centroid_px, centroid_m,
    inertia_centroid_kgm2 {xx, yy, xy, polar} and principal_axes [{angle_deg, moment_kgm2}].
    Every element counts, row 0 and column 0 too (no detection rule is applied). Any order and
    strides are read as they are, with no copy of the array. pixel_size is metres per pixel;
    the mass is mass kg, or areal_density kg/m^2 times the area, or 1 kg when neither is
    given. An empty mask, or one with no body element, raises ValueError."""
    arguments = _arguments(
        "mass_properties",
        {"pixel_size": pixel_size, "mass": mass, "areal_density": areal_density},
    )
    return _wirolit.mass_properties(mask, arguments)


def print_sheet(paper: str, path) -> None:
    """print_sheet(paper, path) -> None

    Writes the printable sheet of `paper` ("a4", "letter" or "a3") to `path` as a PDF, to be
    printed at full size and photographed with the bodies on it: measure(photo, sheet=paper)
    then measures in the sheet's plane. A paper that is none of them raises ValueError; a file
    that cannot be written, PictureError."""
    path = _picture_argument(path)
    if not isinstance(paper, str):
        raise TypeError(f"paper: a str, not {type(paper).__name__}")
    if not isinstance(path, str):
        raise TypeError(f"path: a str or os.PathLike, not {type(path).__name__}")
    _wirolit.print_sheet(paper, path)
