"""The README's main job: the bundled dam break run by run2d, cut to 4 s, and
read back by the demo's script, within the bounds the README gives."""

import importlib
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import vorozo

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUNDLED = os.path.join(ROOT, "examples", "dambreak")
SCRIPT = os.path.join(ROOT, "examples", "dambreak_results.py")
END = 4.0


def program():
    path = os.path.join(os.path.dirname(os.path.dirname(vorozo.__file__)), "examples", "run2d")
    if not os.path.exists(path):
        pytest.fail("examples/run2d is not built beside the module (%s)" % path)
    return path


def bundled_parameters():
    with open(os.path.join(BUNDLED, "dambreak.param"), encoding="utf-8") as f:
        return f.read()


def parameter(text, key):
    m = re.search(r"^%s\t([^\t]*)\t" % re.escape(key), text, re.M)
    assert m, key
    return float(m.group(1))


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dambreak")
    for name in os.listdir(BUNDLED):
        if name.startswith("dambreak."):
            shutil.copy(os.path.join(BUNDLED, name), str(folder))
    text = bundled_parameters()
    cut = re.sub(r"^(Maximum time\t)[^\t]*", r"\g<1>%g" % END, text, flags=re.M)
    assert cut != text
    (folder / "dambreak.param").write_text(cut, encoding="utf-8")
    # Passive waits: more threads than free cores would otherwise spin
    # against each other.
    env = dict(os.environ, OMP_NUM_THREADS="2", OMP_WAIT_POLICY="PASSIVE")
    done = subprocess.run([program(), str(folder / "dambreak")], env=env, capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return folder, done.stdout


@pytest.fixture(scope="module")
def script(run):
    folder, _ = run
    env = dict(os.environ, PYTHONPATH=os.path.dirname(vorozo.__file__))
    picture = folder / "depth.png"
    done = subprocess.run([sys.executable, SCRIPT, str(folder), str(picture)], env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout, picture


def test_the_bundled_run_keeps_fronts_free():
    # The default Froude bound of 20 holds a dry-bed front back.
    assert parameter(bundled_parameters(), "Maximum Froude") == 100.0
    assert parameter(bundled_parameters(), "Maximum time") == 30.0


def test_the_run_reports_its_progress_at_each_result(run):
    _, out = run
    times = [float(t) for t in re.findall(r"simul time \[s\] :\s*(\S+)", out)]
    # one report per output time before the end (the last state is written
    # after the loop, without one)
    assert [int(t) for t in times] == list(range(int(END)))
    assert "speed [Mnodes/s]" in out


def test_volumes_agree(script):
    out, _ = script
    rows = re.findall(r"^\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)$", out, re.M)
    assert len(rows) == int(END) + 1
    volumes = np.array([[float(r[2]), float(r[3])] for r in rows])
    np.testing.assert_allclose(volumes, 2.0 * 40.0 * 40.0, rtol=1e-6)


def test_ritters_solution(script):
    out, picture = script
    rows = re.findall(r"t = +(\S+) s: relative L1 difference (\S+) %, front at +(\S+) m "
                      r"\(Ritter +(\S+) m\)", out)
    assert [round(float(r[0])) for r in rows] == [1, 2, 3, 4]
    for t, l1, at, exact in rows:
        assert float(l1) < 0.6, t
        assert abs(float(at) - float(exact)) <= 2.5, t
    assert out.splitlines()[-1] == "picture: %s" % picture
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_picture_tells_dry_inactive_and_wet_cells_apart(run, monkeypatch):
    folder, _ = run
    monkeypatch.syspath_prepend(os.path.dirname(SCRIPT))
    demo = importlib.import_module("dambreak_results")

    vorozo.r2d_init(str(folder))
    nbx, nby = vorozo.r2d_getsizes(1)
    last = vorozo.r2d_getresults(-1, nbx, nby, 1)[0]
    vorozo.read_array(str(folder / "dambreak.nap"))
    inactive = vorozo.get_array(nbx, nby) == 0.0
    wet = np.argwhere((last > 0.5) & ~inactive)[0]
    dry = np.argwhere((last == 0.0) & ~inactive)[0]
    ring = (0, 0)
    assert inactive[ring]

    figure, ax = demo.plt.subplots()
    colours = demo.depth_picture(ax, last, inactive, END, "depth", 2.0)
    assert tuple(colours[tuple(dry)]) == demo.DRY_COLOUR
    assert tuple(colours[ring]) == demo.INACTIVE_COLOUR
    on_scale = demo.DEPTH_MAP(last[tuple(wet)] / 2.0)
    np.testing.assert_allclose(colours[tuple(wet)], on_scale)
    assert demo.DRY_COLOUR != demo.INACTIVE_COLOUR
    scale = demo.DEPTH_MAP(np.linspace(0.0, 1.0, 256))
    for own in (demo.DRY_COLOUR, demo.INACTIVE_COLOUR):
        assert np.min(np.abs(scale - own).sum(axis=1)) > 0.1
    assert ax.get_title().endswith("t = 4.0 s")
    assert figure.axes[1].get_ylabel() == "water depth [m]"
    demo.plt.close(figure)
