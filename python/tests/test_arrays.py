"""read_array, get_nx_ny and get_array on array files written here by hand or
made with GDAL, against numpy's (or GDAL's) reading of the same bytes."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import vorozo


def header_text(nbx, nby, ox, oy, dx, dy, tx=0.0, ty=0.0):
    """The header text file of an array of 4-byte reals."""
    return ("NbX :%6d\nNbY :%6d\nOrigX :%19.6f\nOrigY :%19.6f\ndX :%17.10f\ndY :%17.10f\n"
            "TypeEnregistrement :%2d\nTranslX :%19.8f\nTranslY :%19.8f\n"
            % (nbx, nby, ox, oy, dx, dy, 1, tx, ty))


def grid(nbx, nby, seed=1):
    """Values as the module returns them: (nbx, nby), j = 0 the bottom row."""
    rng = np.random.default_rng(seed)
    return rng.normal(size=(nbx, nby)).astype(np.float32)


def check_array(expected):
    nx, ny = vorozo.get_nx_ny()
    assert (nx, ny) == expected.shape
    a = vorozo.get_array(nx, ny)
    assert a.dtype == np.float32 and a.shape == (nx, ny)
    # numpy's own memory, or the reader's handed over through a capsule
    assert a.flags.f_contiguous and a.flags.writeable
    assert a.flags.owndata or type(a.base).__name__ == "PyCapsule"
    np.testing.assert_array_equal(a, expected)
    return a


def test_raw_file_with_header_text_file(tmp_path):
    values = grid(5, 3)
    name = tmp_path / "depth.bin"
    values.T.astype("<f4").tofile(name)  # bottom row first, x fastest
    (tmp_path / "depth.bin.txt").write_text(header_text(5, 3, 100.0, 200.0, 0.5, 0.5))
    vorozo.read_array(str(name))
    from_file = np.fromfile(name, dtype="<f4").reshape(3, 5).T
    check_array(from_file)
    # the first rows and columns only
    np.testing.assert_array_equal(vorozo.get_array(2, 3), from_file[:2, :3])
    np.testing.assert_array_equal(vorozo.get_array(5, 1), from_file[:, :1])
    assert vorozo.get_array(0, 0).shape == (0, 0)


def test_whole_array_is_handed_over_and_read_again(tmp_path):
    """The whole array takes the reader's values without a copy; a later
    get_array reads the file again, so writes into the first never show."""
    values = grid(6, 4, seed=5)
    name = tmp_path / "lent.bin"
    values.T.astype("<f4").tofile(name)
    (tmp_path / "lent.bin.txt").write_text(header_text(6, 4, 0.0, 0.0, 1.0, 1.0))
    vorozo.read_array(str(name))
    first = vorozo.get_array(6, 4)
    assert type(first.base).__name__ == "PyCapsule"
    np.testing.assert_array_equal(first, values)
    first[:] = 7.0
    second = vorozo.get_array(6, 4)  # read again: the file's values
    np.testing.assert_array_equal(second, values)
    np.testing.assert_array_equal(vorozo.get_array(2, 2), values[:2, :2])
    assert vorozo.get_nx_ny() == (6, 4)
    # the handed values outlive the module's array
    vorozo.read_array(str(name))
    third = vorozo.get_array(6, 4)
    vorozo.read_array(str(name))
    del second
    np.testing.assert_array_equal(third, values)
    assert (first == 7.0).all()
    # a file gone since: the error says why there are no values
    vorozo.get_array(6, 4)
    os.remove(name)
    with pytest.raises(vorozo.error) as e:
        vorozo.get_array(6, 4)
    assert "went to an earlier get_array" in str(e.value)
    assert vorozo.get_nx_ny() == (6, 4)


def write_esri_float_grid(stem, values, x0=10.0, y0=20.0, size=2.0):
    nbx, nby = values.shape
    # top row first
    np.flipud(values.T).astype("<f4").tofile(str(stem) + ".flt")
    with open(str(stem) + ".hdr", "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %g\nyllcorner %g\ncellsize %g\n"
                "nodata_value -9999\nbyteorder LSBFIRST\n" % (nbx, nby, x0, y0, size))
    return str(stem) + ".flt"


def test_esri_float_grid(tmp_path):
    name = write_esri_float_grid(tmp_path / "terrain", grid(4, 6, seed=2))
    vorozo.read_array(name)
    from_file = np.flipud(np.fromfile(name, dtype="<f4").reshape(6, 4)).T
    check_array(from_file)


def write_ascii_grid(name, values, x0=0.0, y0=0.0, size=1.0):
    nbx, nby = values.shape
    with open(name, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %g\nyllcorner %g\ncellsize %g\nnodata_value -9999\n"
                % (nbx, nby, x0, y0, size))
        for row in np.flipud(values.T):
            f.write(" ".join(repr(float(v)) for v in row) + "\n")


def test_esri_ascii_grid(tmp_path):
    name = str(tmp_path / "rain.asc")
    write_ascii_grid(name, grid(7, 2, seed=3))
    vorozo.read_array(name)
    from_file = np.flipud(np.loadtxt(name, skiprows=6, dtype=np.float64)).T.astype(np.float32)
    check_array(from_file)


def gdal_translate(*arguments):
    tool = shutil.which("gdal_translate")
    if tool is None:
        pytest.fail("gdal_translate is missing: install gdal-bin (scripts/setup)")
    subprocess.run([tool, "-q", *arguments], check=True, capture_output=True)


def test_geotiff_made_with_gdal(tmp_path):
    source = str(tmp_path / "source.asc")
    write_ascii_grid(source, grid(9, 4, seed=4), x0=1000.0, y0=2000.0, size=5.0)
    tif = str(tmp_path / "dem.tif")
    gdal_translate("-of", "GTiff", "-ot", "Float32", source, tif)
    # GDAL's own reading of the GeoTIFF, as a float grid
    gdal_translate("-of", "EHdr", "-ot", "Float32", tif, str(tmp_path / "oracle.flt"))
    oracle = np.flipud(np.fromfile(tmp_path / "oracle.flt", dtype="<f4").reshape(4, 9)).T
    vorozo.read_array(tif)
    check_array(oracle)


def test_second_read_replaces_the_first(tmp_path):
    first = write_esri_float_grid(tmp_path / "first", grid(3, 3, seed=5))
    second = write_esri_float_grid(tmp_path / "second", grid(2, 8, seed=6))
    vorozo.read_array(first)
    vorozo.read_array(second)
    check_array(np.flipud(np.fromfile(second, dtype="<f4").reshape(8, 2)).T)


@pytest.mark.parametrize("nx, ny", [(5, 3), (4, 4), (2**31 - 1, 1)])
def test_sizes_above_the_array_raise_vorozo_error(tmp_path, nx, ny):
    vorozo.read_array(write_esri_float_grid(tmp_path / "small", grid(4, 3)))
    with pytest.raises(vorozo.error) as e:
        vorozo.get_array(nx, ny)
    assert "above" in str(e.value)


def test_missing_file_raises_vorozo_error_and_drops_the_array(tmp_path):
    vorozo.read_array(write_esri_float_grid(tmp_path / "kept", grid(2, 2)))
    with pytest.raises(vorozo.error) as e:
        vorozo.read_array(str(tmp_path / "missing.bin"))
    assert "File not found -- Retry!" in str(e.value)
    with pytest.raises(vorozo.error):
        vorozo.get_nx_ny()


MALFORMED = [
    # (files, name to read)
    ({"a.bin": b"\0" * 8, "a.bin.txt": b"NbX :     4\nNbY :"}, "a.bin"),          # header cut
    ({"b.bin": b"\0" * 8, "b.bin.txt": header_text(4, 4, 0, 0, 1, 1).encode()}, "b.bin"),
    ({"c.asc": b"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
               b"nodata_value -9\n1 2\n3\n"}, "c.asc"),                              # rows cut
    ({"d.asc": b"ncols 2\nnrows x\n"}, "d.asc"),
    ({"e.flt": b"\0" * 4, "e.hdr": b"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\n"
                                   b"cellsize 1\nnodata_value 0\nbyteorder LSBFIRST\n"}, "e.flt"),
    ({"f.tif": b"not a tiff"}, "f.tif"),
]


@pytest.mark.parametrize("files, name", MALFORMED)
def test_malformed_files_raise_vorozo_error(tmp_path, files, name):
    for file_name, content in files.items():
        (tmp_path / file_name).write_bytes(content)
    with pytest.raises(vorozo.error):
        vorozo.read_array(str(tmp_path / name))


def test_get_before_any_read_in_a_fresh_module(fresh, tmp_path):
    out = fresh("""
        import vorozo
        for call in (vorozo.get_nx_ny, lambda: vorozo.get_array(1, 1)):
            try:
                call()
            except vorozo.error as e:
                print(e)
    """, cwd=tmp_path)
    assert out.splitlines() == [
        "get_nx_ny: no array has been read (read_array first)",
        "get_array: no array has been read (read_array first)",
    ]


def test_name_of_255_characters_after_a_longer_text(tmp_path):
    folder = tmp_path
    while len(str(folder)) < 200:
        folder = folder / ("g" * 20)
    folder.mkdir(parents=True)
    stem = str(folder / "a")
    stem += "b" * (255 - 4 - len(stem))
    name = stem + ".flt"
    assert len(name) == 255
    write_esri_float_grid(stem, grid(3, 2, seed=8))
    vorozo.read_array(name + "ignored beyond 255 characters" * 2)
    check_array(np.flipud(np.fromfile(name, dtype="<f4").reshape(2, 3)).T)
