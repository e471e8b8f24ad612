"""The fixtures the module's tests share: the demo pictures and a batch of pictures, made once
per run."""

import os
import subprocess

import numpy as np
import pytest

from support import MAKE_SAMPLES, discs_picture, write_bmp


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """The folder of the demo pictures."""
    folder = tmp_path_factory.mktemp("samples")
    subprocess.run([MAKE_SAMPLES, str(folder)], check=True, capture_output=True)
    return str(folder)


@pytest.fixture(scope="session")
def sample(samples):
    """The path of a demo picture by its name."""
    return lambda name: os.path.join(samples, name)


@pytest.fixture(scope="session")
def batch(tmp_path_factory):
    """300 pictures of one to five discs each, and among them four that cannot be measured: a
    blank picture, a missing file, a cut BMP and a text named as a JPEG."""
    folder = tmp_path_factory.mktemp("batch")
    paths = []
    for i in range(296):
        path = str(folder / f"discs-{i:03}.bmp")
        write_bmp(path, discs_picture(640, 480, i, discs=1 + i % 5, specks=0))
        paths.append(path)
    blank, missing, cut, text = (str(folder / name) for name in
                                 ["blank.bmp", "missing.bmp", "cut.bmp", "text.jpg"])
    write_bmp(blank, np.full((20, 30, 3), 255, np.uint8))
    with open(paths[0], "rb") as whole, open(cut, "wb") as out:
        out.write(whole.read(40))
    with open(text, "w") as out:
        out.write("not a picture\n")
    for at, path in [(7, blank), (8, missing), (150, cut), (299, text)]:
        paths.insert(at, path)
    return paths
