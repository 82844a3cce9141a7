"""The module inside a Python program: its messages go through sys.stdout,
it leaves the program's standard input alone, it opens names in the
file-system encoding, it runs on several threads at once, and it imports
from any folder once set up."""

import contextlib
import io
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import vorozo
from handmade import Block, Step, as_stored, dam_break_like, write_results_set
from test_arrays import check_array, grid, header_text

BIG_ENDIAN_WARNING = "Attention -- format de fichier flt en BigEndian?? -- v\u00e9rifier !"


def write_raw_array(name, values):
    """A raw stream of 4-byte reals and its header text file."""
    nbx, nby = values.shape
    values.T.astype("<f4").tofile(name)
    with open(name + ".txt", "w") as f:
        f.write(header_text(nbx, nby, 0.0, 0.0, 1.0, 1.0))


def write_big_endian_float_grid(stem, values, form):
    """A float grid whose values are big-endian, with the raster tool's
    header ("BYTEORDER M") or the system's own ("byteorder MSBFIRST")."""
    nbx, nby = values.shape
    np.flipud(values.T).astype(">f4").tofile(stem + ".flt")  # top row first
    if form == "raster tool":
        header = ("BYTEORDER M\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 32\n"
                  "PIXELTYPE FLOAT\nULXMAP 100.5\nULYMAP %g\nXDIM 1\nYDIM 1\n"
                  % (nby, nbx, 200.0 + nby - 0.5))
    else:
        header = ("ncols %d\nnrows %d\nxllcorner 100\nyllcorner 200\ncellsize 1\n"
                  "nodata_value -9999\nbyteorder MSBFIRST\nnbits 32\npixeltype float\n"
                  % (nbx, nby))
    with open(stem + ".hdr", "w") as f:
        f.write(header)
    return stem + ".flt"


def test_messages_go_through_sys_stdout(tmp_path):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        with pytest.raises(vorozo.error):
            vorozo.read_array(str(tmp_path / "missing.bin"))
    assert "File not found -- Retry!" in out.getvalue()


@pytest.mark.parametrize("form", ["raster tool", "system"])
def test_big_endian_float_grid_reads_as_gdal_reads_it(tmp_path, form):
    gdal = pytest.importorskip("osgeo.gdal", reason="python3-gdal is the oracle here")
    values = grid(5, 4, seed=7) * 1000.0
    name = write_big_endian_float_grid(str(tmp_path / "be"), values, form)
    dataset = gdal.Open(name)
    assert dataset is not None, "GDAL cannot open " + name
    from_gdal = np.flipud(dataset.GetRasterBand(1).ReadAsArray()).T
    np.testing.assert_array_equal(from_gdal, values)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        vorozo.read_array(name)
    assert out.getvalue() == BIG_ENDIAN_WARNING + "\n"
    check_array(from_gdal)


def test_a_big_endian_read_leaves_the_programs_stdin_alone(tmp_path):
    name = write_big_endian_float_grid(str(tmp_path / "be"), grid(3, 2), "raster tool")
    code = ("import sys, vorozo\n"
            "vorozo.read_array(%r)\n"
            "print('nx, ny =', vorozo.get_nx_ny())\n"
            "print('stdin gives', sys.stdin.readline().strip())\n" % name)
    env = dict(os.environ, PYTHONPATH=os.path.dirname(vorozo.__file__))
    done = subprocess.run([sys.executable, "-c", code], input="first line\nsecond line\n",
                          capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [BIG_ENDIAN_WARNING, "nx, ny = (3, 2)",
                                        "stdin gives first line"]


def test_names_in_the_file_system_encoding(tmp_path):
    folder = tmp_path / "R\u00e9sultats"
    folder.mkdir()
    block = Block(3, 4, 1.0, 1.0, 0.0, 0.0)
    fields = dam_break_like(block, 2)
    write_results_set(str(folder / "simul"), [block],
                      [Step(n + 1, float(n), [fields[n]]) for n in range(2)])
    vorozo.r2d_init(str(folder / "simul"))
    assert vorozo.r2d_nbblocks() == 1
    for got, want in zip(vorozo.r2d_getresults(-1, 3, 4, 1), fields[1]):
        np.testing.assert_array_equal(got, as_stored(want))
    values = grid(4, 2, seed=5)
    write_raw_array(str(folder / "hauteur.bin"), values)
    vorozo.read_array(str(folder / "hauteur.bin"))
    check_array(values)


def test_two_threads_read_results_and_arrays_at_once(tmp_path):
    block = Block(60, 50, 1.0, 1.0, 0.0, 0.0)
    fields = dam_break_like(block, 4, seed=3)
    write_results_set(str(tmp_path / "simul"), [block],
                      [Step(n + 1, float(n), [fields[n]]) for n in range(4)])
    vorozo.r2d_init(str(tmp_path / "simul"))
    arrays = [grid(70 + k, 40, seed=k) for k in range(3)]
    names = []
    for k, values in enumerate(arrays):
        names.append(str(tmp_path / ("a%d.bin" % k)))
        write_raw_array(names[-1], values)
    failures = []
    start = threading.Barrier(2)

    def results():
        start.wait()
        for round in range(40):
            n = round % 4
            got = vorozo.r2d_getresults(n + 1, 60, 50, 1)
            for g, want in zip(got, fields[n]):
                if not np.array_equal(g, as_stored(want)):
                    failures.append("step %d" % (n + 1))

    def array_files():
        start.wait()
        for round in range(40):
            k = round % 3
            vorozo.read_array(names[k])
            if not np.array_equal(vorozo.get_array(*arrays[k].shape), arrays[k]):
                failures.append("array %d" % k)

    threads = [threading.Thread(target=results), threading.Thread(target=array_files)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_import_from_any_folder_after_setup(tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    done = subprocess.run(["/usr/bin/python3", "-c", "import vorozo; print(vorozo.__file__)"],
                          cwd=str(tmp_path), env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, ("vorozo does not import outside the project; scripts/setup "
                                  "makes it importable once the module is built:\n" + done.stderr)
    assert os.path.basename(done.stdout.strip()).startswith("vorozo")
