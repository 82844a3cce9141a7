"""The bundled example: the dam-break results written by examples/dam_break,
checked through vorozo against Ritter's solution, and the reading script."""

import os
import subprocess
import sys

import numpy as np
import pytest

import vorozo
from conftest import run_fresh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
G, H0, DAM = 9.81, 2.0, 250.0
TIMES = [0.0, 7.5, 15.0, 22.5, 30.0]


def ritter(x, t):
    """Depth and velocity of the dry-bed dam break, x from the dam."""
    c0 = np.sqrt(G * H0)
    if t == 0.0:
        return np.where(x < 0, H0, 0.0), np.zeros_like(x)
    s = x / t
    c = (2.0 * c0 - s) / 3.0
    h = np.where(s <= -c0, H0, np.where(s >= 2.0 * c0, 0.0, c * c / G))
    u = np.where((s > -c0) & (s < 2.0 * c0), 2.0 / 3.0 * (s + c0), 0.0)
    return h, u


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    program = os.path.join(os.path.dirname(os.path.dirname(vorozo.__file__)), "examples",
                           "dam_break")
    if not os.path.exists(program):
        pytest.fail("examples/dam_break is not built beside the module (%s)" % program)
    folder = tmp_path_factory.mktemp("demo")
    subprocess.run([program, str(folder)], check=True, capture_output=True, timeout=120)
    return folder


def test_every_step_is_ritters_solution(demo):
    vorozo.r2d_init(str(demo))
    assert vorozo.r2d_nbblocks() == 3
    for k in (1, 2, 3):
        nbx, nby, dx, dy, ox, oy, tx, ty = vorozo.r2d_hblock(k)
        x = ox + (np.arange(nbx) + 0.5) * dx - DAM
        for n, t in enumerate(TIMES, start=1):
            depth, qx, qy = vorozo.r2d_getresults(n, nbx, nby, k)
            h, u = ritter(x, t)
            np.testing.assert_allclose(depth, np.repeat(h[:, None], nby, axis=1).astype(np.float32),
                                       rtol=1e-6, atol=0)
            np.testing.assert_allclose(qx, np.repeat((h * u)[:, None], nby, axis=1),
                                       rtol=1e-6, atol=1e-6)
            assert not qy.any()


def test_reading_script(demo, tmp_path):
    picture = tmp_path / "depth.png"
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(vorozo.__file__)
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "read_results.py"),
                           str(demo), str(picture)], capture_output=True, text=True, env=env,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].endswith(": 3 blocks")
    assert "5 steps stored" in lines
    volumes = [float(line.split("volume")[1].split()[0]) for line in lines if "water volume" in line]
    assert len(volumes) == 5
    # the front stays in the channel: the volume is kept
    np.testing.assert_allclose(volumes, H0 * DAM * 40.0, rtol=1e-4)
    assert "  the last step is nowhere deeper than it: True" in lines
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_array_file_is_the_largest_depth(demo):
    run_fresh("""
        import numpy as np, vorozo
        vorozo.read_array(%r)
        nx, ny = vorozo.get_nx_ny()
        largest = vorozo.get_array(nx, ny)
        vorozo.r2d_init(%r)
        mosaic = np.zeros((nx, ny), np.float32)
        for n in range(1, 6):
            for k in (1, 2, 3):
                nbx, nby = vorozo.r2d_getsizes(k)
                depth = vorozo.r2d_getresults(n, nbx, nby, k)[0]
                mosaic[(k - 1) * nbx:k * nbx] = np.maximum(mosaic[(k - 1) * nbx:k * nbx], depth)
        assert (nx, ny) == (300, 20)
        np.testing.assert_array_equal(largest, mosaic)
    """ % (str(demo / "max_depth.bin"), str(demo)))
