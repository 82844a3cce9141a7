"""A 2-D run from a folder of files to its end time with examples/run2d, read
back through vorozo: a dam break in a closed box over a wet bed."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import vorozo

NX, NY, CELL = 60, 30, 1.0          # computed cells, inside a ring of inactive ones
LEFT, RIGHT = 2.0, 0.5              # depths on both sides of the dam, m
END, EVERY = 10.0, 1.0              # end time and output interval, s
INPUTS = ("sim.nap", "sim.nap.txt", "sim.top", "sim.top.txt", "sim.hbin", "sim.hbin.txt",
          "sim.param")
OUTPUTS = ("bloc1.HEAD", "bloc1.RCSR", "bloc1.RH", "bloc1.RUH", "bloc1.RVH", "bloc1.topini",
           "sim.riskH", "storagevolume.txt")


def program():
    path = os.path.join(os.path.dirname(os.path.dirname(vorozo.__file__)), "examples", "run2d")
    if not os.path.exists(path):
        pytest.fail("examples/run2d is not built beside the module (%s)" % path)
    return path


def write_array(path, values):
    """An array file: raw 4-byte reals, x fastest, and its header."""
    nbx, nby = values.shape
    np.asarray(values, dtype="<f4").ravel(order="F").tofile(path)
    with open(path + ".txt", "w") as f:
        f.write("NbX : %5d\nNbY : %5d\n" % (nbx, nby))
        f.write("OrigX :     0.000000\nOrigY :     0.000000\n")
        f.write("dX : %17.10f\ndY : %17.10f\n" % (CELL, CELL))
        f.write("TypeEnregistrement : 1\n")
        f.write("TranslX :     0.0000000000\nTranslY :     0.0000000000\n")


def bed():
    """A gentle ramp along x on a base of 3.5 m (on the ring too)."""
    i = np.arange(NX + 2, dtype=np.float64)[:, None]
    return np.repeat(3.5 + 0.01 * i, NY + 2, axis=1).astype(np.float32)


def write_folder(folder):
    inside = np.zeros((NX + 2, NY + 2), dtype=np.float32)
    inside[1:-1, 1:-1] = 1.0
    write_array(os.path.join(folder, "sim.nap"), inside)
    write_array(os.path.join(folder, "sim.top"), bed())
    depth = np.full((NX + 2, NY + 2), RIGHT, dtype=np.float32)
    depth[: 1 + NX // 2, :] = LEFT
    write_array(os.path.join(folder, "sim.hbin"), depth * inside)
    # The options one value per line (the layout that carries the flag of
    # the largest depths): iterations, end, output interval, output by
    # time, round time, linear reconstruction, Heun, Courant 0.25, Froude
    # 20, Manning, no cut cells, arrays on the grid, central-upwind
    # fluxes, largest depths on.
    lines = [100000, END, EVERY, 2, 0.0, 2, 2, 0.5, 0.25, 20.0, 3, 0, 0, 0.0, 0, 4, 0.1, 1.0, 1,
             0, 0]
    with open(os.path.join(folder, "sim.param"), "w") as f:
        f.write("".join(" %s\n" % v for v in lines))


def run(folder, threads):
    # Passive waits: more threads than free cores would otherwise spin
    # against each other for minutes.
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    return subprocess.run([program(), os.path.join(str(folder), "sim")], env=env,
                          capture_output=True, text=True, timeout=600)


@pytest.fixture(scope="module")
def box(tmp_path_factory):
    folder = tmp_path_factory.mktemp("box")
    write_folder(str(folder))
    done = run(folder, 1)
    assert done.returncode == 0, done.stderr
    return folder


def steps_read_back(folder):
    vorozo.r2d_init(str(folder))
    return [vorozo.r2d_getresults(n, NX + 2, NY + 2, 1) for n in range(1, 12)]


def test_results_read_back(box):
    vorozo.r2d_init(str(box))
    assert vorozo.r2d_nbblocks() == 1
    assert vorozo.r2d_getsizes(1) == (NX + 2, NY + 2)
    nbx, nby, dx, dy, ox, oy, tx, ty = vorozo.r2d_hblock(1)
    assert (nbx, nby, dx, dy, ox, oy) == (NX + 2, NY + 2, CELL, CELL, 0.0, 0.0)
    steps = steps_read_back(box)
    # Eleven steps: the first pass at or after each whole second from 0 to
    # 9, then the last state at 10 s.
    with pytest.raises(vorozo.error):
        vorozo.r2d_getresults(12, NX + 2, NY + 2, 1)
    lines = np.loadtxt(os.path.join(str(box), "storagevolume.txt"), ndmin=2)
    assert lines.shape == (11, 2)
    times = lines[:, 0]
    assert times[0] == 0.0 and times[-1] == END
    assert np.all((times[1:-1] >= np.arange(1, 10)) & (times[1:-1] < np.arange(1, 10) + 0.2))
    first = None
    for n, (h, qx, qy) in enumerate(steps):
        # The ring holds no water, and the closed box keeps its volume.
        assert not h[0, :].any() and not h[-1, :].any() and not qx[:, 0].any()
        volume = float(np.sum(h.astype(np.float64))) * CELL * CELL
        first = volume if first is None else first
        assert volume == pytest.approx(first, rel=1e-6)
        assert lines[n, 1] == pytest.approx(volume, rel=1e-6)
    assert lines[0, 1] == pytest.approx((LEFT * (NX // 2) + RIGHT * (NX - NX // 2)) * NY, rel=1e-12)
    # The dam broke: water moved to the right.
    h_end = steps[-1][0]
    assert h_end[NX, 1:-1].min() > RIGHT + 0.1


def test_initial_bed_and_largest_depths(box):
    topini = np.fromfile(os.path.join(str(box), "bloc1.topini"), dtype="<f4")
    expected = bed().copy()
    expected[0, :] = expected[-1, :] = expected[:, 0] = expected[:, -1] = 0.0  # no node
    np.testing.assert_array_equal(topini.reshape((NX + 2, NY + 2), order="F"), expected)
    risk = np.fromfile(os.path.join(str(box), "sim.riskH"), dtype="<f4")
    risk = risk.reshape((NX + 2, NY + 2), order="F")
    largest = np.max([h for h, _, _ in steps_read_back(box)], axis=0)
    # The largest depth over every step (stored or not): at least the
    # largest stored one, the initial depth among them.
    kept = risk > 1e-5
    assert kept[1:-1, 1:-1].all()
    assert np.all(risk[kept] >= largest[kept])
    assert risk[1:1 + NX // 2, 1:-1].min() >= LEFT
    assert not risk[~kept].any()


@pytest.mark.parametrize("threads", [2, 3, 8])
def test_result_files_do_not_depend_on_threads(box, tmp_path, threads):
    for name in INPUTS:
        shutil.copy(os.path.join(str(box), name), str(tmp_path))
    done = run(tmp_path, threads)
    assert done.returncode == 0, done.stderr
    for name in OUTPUTS:
        with open(os.path.join(str(box), name), "rb") as a, open(str(tmp_path / name), "rb") as b:
            assert a.read() == b.read(), name


def test_missing_folder_is_the_librarys_error(tmp_path):
    done = run(tmp_path / "nowhere", 1)
    assert done.returncode != 0
    assert done.stderr.startswith("run2d: ")
    assert "nowhere" in done.stderr
    usage = subprocess.run([program()], capture_output=True, text=True, timeout=60)
    assert usage.returncode == 2 and "usage" in usage.stderr
