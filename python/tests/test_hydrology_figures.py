"""The hydrology example on a machine without a display: its two figures, the
calibration's fit and the discharges along the reaches, are PNG pictures
beside their scripts that hold plots, and gnuplot says nothing on the
console."""

import os
import subprocess

import numpy as np
import pytest
from matplotlib import image

import vorozo

# gnuplot's line colours, in order.
COLOURS = [(148, 0, 211), (0, 158, 115), (86, 180, 233), (230, 159, 0), (240, 228, 66),
           (0, 114, 178), (229, 30, 16)]


def program():
    path = os.path.join(os.path.dirname(os.path.dirname(vorozo.__file__)), "examples",
                        "hydrology_catchment")
    if not os.path.exists(path):
        pytest.fail("examples/hydrology_catchment is not built beside the module (%s)" % path)
    return path


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    folder = tmp_path_factory.mktemp("hydrology") / "run"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([program(), str(folder)], env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    return folder, done.stdout + done.stderr


def pixels(path):
    with open(path, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n", path
    rgb = image.imread(str(path))[:, :, :3]
    return np.rint(rgb * 255)


def count(rgb, colour):
    """Pixels of the colour or of its blend with the white ground (the lines
    are smoothed)."""
    ink = 255.0 - rgb
    own = 255.0 - np.array(colour, dtype=float)
    strength = np.linalg.norm(ink, axis=2)
    cosine = (ink @ own) / (strength * np.linalg.norm(own) + 1e-9)
    return int(((cosine > 0.99) & (strength > 60)).sum())


def test_console_names_the_pictures_and_has_no_gnuplot_error(run):
    folder, console = run
    for name in ("gnuplot_1.png", "gnuplot_2.png"):
        assert "figure: %s" % (folder / name) in console
    for said in ("unknown or ambiguous terminal", "interactive mode", "Type q", "line 0:"):
        assert said not in console


def covered_curves(script):
    """The curves of a script's inline data that a later curve draws over
    (the same points to 1e-6): a fit that reproduces its data exactly hides
    the data under it."""
    curves, points = [], None
    with open(script) as f:
        for line in f:
            words = line.split()
            if points is None:
                if len(words) == 2 and not line.startswith(("set", "plot", ",")):
                    points = [[float(w) for w in words]]
            elif words == ["e"]:
                curves.append(np.array(points))
                points = None
            else:
                points.append([float(w) for w in words])
    return {k for k, c in enumerate(curves)
            if any(d.shape == c.shape and np.allclose(d, c, rtol=1e-6, atol=0)
                   for d in curves[k + 1:])}


@pytest.mark.parametrize("name, curves", [("gnuplot_1.png", 3), ("gnuplot_2.png", 7)])
def test_each_picture_holds_its_curves(run, name, curves):
    folder, _ = run
    rgb = pixels(folder / name)
    assert rgb.shape == (768, 1024, 3)
    white = np.all(rgb == 255, axis=2)
    # axes, tics, labels and curves, on a white ground
    assert white.mean() > 0.5
    assert (~white).mean() > 0.01
    # each curve drawn: the key's sample and the curve itself, or only the
    # sample of a curve drawn over
    covered = covered_curves(folder / name.replace(".png", ".plt"))
    for k, colour in enumerate(COLOURS[:curves]):
        assert count(rgb, colour) > (30 if k in covered else 150), colour
    if curves < len(COLOURS):
        assert count(rgb, COLOURS[curves]) < 50  # and no more
