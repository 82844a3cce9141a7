"""add_xy, get_nb_vertex, get_xy and write_to_file: the polyline built vertex by
vertex, its vector file byte for byte, and the library reading it back."""

import os
import subprocess

import numpy as np
import pytest

import vorozo

# The properties lines of a polyline in its default state.
DEFAULT_PROPERTIES = (
    "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,#FALSE#\n"
    '"...",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"arial",'
    "          10,           0,#FALSE#\n"
    "#TRUE#\n")

POINTS = [(1.5, 2.25), (-3.125, 4.0), (1e6 + 0.5, -7.0), (0.1, 1e-7)]


def dump(name):
    """The library's reading of a vector file (vorozo_vector_dump)."""
    tool = os.path.join(os.path.dirname(vorozo.__file__), "vorozo_vector_dump")
    if not os.path.exists(tool):
        pytest.fail("vorozo_vector_dump is missing beside the module: build the target 'vorozo'")
    done = subprocess.run([tool, str(name)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_fresh_module_has_no_vertex_and_writes_no_zone(fresh, tmp_path):
    out = fresh("""
        import vorozo
        print(vorozo.get_nb_vertex())
        x, y = vorozo.get_xy(0)
        print(x.shape, y.shape, x.dtype, y.dtype)
        try:
            vorozo.get_xy(1)
        except vorozo.error as e:
            print(e)
        vorozo.write_to_file('empty.vec')
        print(vorozo.get_nb_vertex())
    """, cwd=tmp_path)
    assert out.splitlines() == [
        "0",
        "(0,) (0,) float64 float64",
        "get_xy: nb = 1 is above the 0 vertices of the polyline",
        "0",
    ]
    assert (tmp_path / "empty.vec").read_text() == "       0.000000       0.000000\n       0\n"
    assert dump(tmp_path / "empty.vec") == ["translation 0 0"]


def test_polyline_file_byte_for_byte_and_read_back(fresh, tmp_path):
    out = fresh("""
        import vorozo
        for x, y in %r:
            vorozo.add_xy(x, y=y)
        print(vorozo.get_nb_vertex())
        vorozo.write_to_file('line.vec')
    """ % (POINTS,), cwd=tmp_path)
    assert out.splitlines() == ["4"]
    expected = ("       0.000000       0.000000\n"
                "       1\n"
                "zone\n"
                "       1\n"
                "vector\n"
                "       4\n"
                "       1.500000       2.250000\n"
                "      -3.125000       4.000000\n"
                " 1000000.500000      -7.000000\n"
                "       0.100000       0.000000\n"
                + DEFAULT_PROPERTIES)
    assert (tmp_path / "line.vec").read_text() == expected
    assert dump(tmp_path / "line.vec") == [
        "translation 0 0",
        "zone zone 1",
        "vector vector 4 0",
        "1.5 2.25 0 2",
        "-3.125 4 0 2",
        "1000000.5 -7 0 2",
        "0.1 0 0 2",
    ]


def test_get_xy_gives_the_vertices_in_chain_order():
    start = vorozo.get_nb_vertex()
    rng = np.random.default_rng(3)
    points = rng.normal(size=(50, 2)) * 1e3
    for x, y in points:
        vorozo.add_xy(x, y)
    n = vorozo.get_nb_vertex()
    assert n == start + 50
    x, y = vorozo.get_xy(n)
    assert x.dtype == np.float64 and y.dtype == np.float64
    assert x.shape == (n,) and y.shape == (n,)
    # exactly the doubles given
    np.testing.assert_array_equal(x[start:], points[:, 0])
    np.testing.assert_array_equal(y[start:], points[:, 1])
    # fewer than all: the first ones
    x3, y3 = vorozo.get_xy(3)
    np.testing.assert_array_equal(x3, x[:3])
    np.testing.assert_array_equal(y3, y[:3])
    with pytest.raises(vorozo.error) as e:
        vorozo.get_xy(n + 1)
    assert str(e.value) == "get_xy: nb = %d is above the %d vertices of the polyline" % (n + 1, n)


def test_written_file_reads_back_with_every_vertex(fresh, tmp_path):
    out = fresh("""
        import numpy as np, vorozo
        rng = np.random.default_rng(11)
        for x, y in rng.uniform(-1e5, 1e5, size=(300, 2)):
            vorozo.add_xy(x, y)
        x, y = vorozo.get_xy(vorozo.get_nb_vertex())
        np.save('xy.npy', np.stack([x, y]))
        vorozo.write_to_file('all.vec')
    """, cwd=tmp_path)
    assert out == ""
    x, y = np.load(tmp_path / "xy.npy")
    lines = dump(tmp_path / "all.vec")
    assert lines[:3] == ["translation 0 0", "zone zone 1", "vector vector 300 0"]
    read = np.array([[float(v) for v in line.split()[:2]] for line in lines[3:]])
    # the file keeps 6 decimals
    np.testing.assert_allclose(read[:, 0], x, rtol=0, atol=5.000001e-7)
    np.testing.assert_allclose(read[:, 1], y, rtol=0, atol=5.000001e-7)


def test_unwritable_file_raises_vorozo_error(tmp_path):
    with pytest.raises(vorozo.error):
        vorozo.write_to_file(str(tmp_path / "no such folder" / "a.vec"))
    with pytest.raises(vorozo.error):
        vorozo.write_to_file(str(tmp_path))  # a folder
