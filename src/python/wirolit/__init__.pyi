import os
from typing import Any, Literal

import numpy
import numpy.typing

__version__: str

class PictureError(ValueError): ...

class Body:
    def __init__(self, record: dict[str, Any]) -> None: ...
    def __getattr__(self, name: str) -> Any: ...
    def to_dict(self) -> dict[str, Any]: ...

class Measurement(Body):
    bodies: list[Body]
    def __init__(self, records: list[dict[str, Any]], each: bool) -> None: ...

Picture = str | os.PathLike[str] | numpy.typing.NDArray[numpy.uint8] | numpy.typing.NDArray[numpy.bool_]

def read_picture(
    path: str | os.PathLike[str], orientation: Literal["upright", "stored"] = "upright"
) -> numpy.typing.NDArray[numpy.uint8]: ...
def measure(
    picture: Picture,
    *,
    threshold: int | str | None = None,
    body: Literal["dark", "light"] | None = None,
    region: tuple[int, int, int, int] | None = None,
    bodies: Literal["one", "each", "largest"] | None = None,
    connectivity: Literal[4, 8] | None = None,
    fill_holes: bool = False,
    min_pixels: int | None = None,
    exclude_edge_bodies: bool = False,
    max_bodies: int | None = None,
    orientation: Literal["upright", "stored"] | None = None,
    length: float | None = None,
    pixel_size: float | None = None,
    file_resolution: bool = False,
    mass: float | None = None,
    areal_density: float | None = None,
    density: float | None = None,
    thickness: float | None = None,
    axis: Literal["perpendicular", "vertical", "horizontal", "oblique"] | None = None,
    through: tuple[float, float] | str | None = None,
    angle: float | None = None,
    window_point: tuple[int, int] | None = None,
    **options: Any,
) -> Measurement: ...
def print_sheet(paper: Literal["a4", "letter", "a3"], path: str | os.PathLike[str]) -> None: ...
def mass_properties(
    mask: numpy.typing.NDArray[numpy.bool_] | numpy.typing.NDArray[numpy.uint8],
    pixel_size: float = 1.0,
    mass: float | None = None,
    areal_density: float | None = None,
) -> dict[str, Any]: ...
