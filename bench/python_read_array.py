#!/usr/bin/python3
"""read_array + get_array next to numpy and GDAL reading the same files.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_read_array.py

- raw ".bin" grids of 2000 x 2000 and 8000 x 4000 4-byte reals: ratio to
  numpy.fromfile + reshape(order="F");
- a GeoTIFF: ratio to GDAL's own read of band 1 (python3-gdal);
- an ESRI ASCII grid: ratio to GDAL's read, and the peak memory of each
  reader (each run in a fresh process) beside the size of the file and of
  the values.
Best of several runs; the figures are ratios measured in the same run."""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import vorozo
from python_getresults import best

HEADER = ("NbX :%6d\nNbY :%6d\nOrigX :%19.6f\nOrigY :%19.6f\ndX :%17.10f\ndY :%17.10f\n"
          "TypeEnregistrement :%2d\nTranslX :%19.8f\nTranslY :%19.8f\n")


def module_read(name):
    vorozo.read_array(name)
    return vorozo.get_array(*vorozo.get_nx_ny())


def raw_grids(folder):
    for nbx, nby in ((2000, 2000), (8000, 4000)):
        name = os.path.join(folder, "g%dx%d.bin" % (nbx, nby))
        values = np.random.default_rng(0).normal(size=(nbx, nby)).astype(np.float32)
        values.T.tofile(name)
        with open(name + ".txt", "w") as f:
            f.write(HEADER % (nbx, nby, 0.0, 0.0, 1.0, 1.0, 1, 0.0, 0.0))
        np.testing.assert_array_equal(module_read(name), values)
        t_module = best(lambda: module_read(name))
        t_numpy = best(lambda: np.fromfile(name, dtype="<f4").reshape((nbx, nby), order="F"))
        print("raw %5d x %4d: read_array + get_array %7.1f ms, numpy.fromfile + reshape %7.1f ms,"
              " ratio %.2f" % (nbx, nby, 1e3 * t_module, 1e3 * t_numpy, t_module / t_numpy))


def peak_memory(code):
    """Peak resident memory (MB) of a fresh interpreter running code."""
    # VmHWM starts afresh at exec; ru_maxrss would carry this process's.
    done = subprocess.run([sys.executable, "-c", code + "\nprint([l.split()[1] for l in "
                           "open('/proc/self/status') if l.startswith('VmHWM')][0])"],
                          check=True, capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=os.path.dirname(vorozo.__file__)))
    return int(done.stdout.split()[-1]) / 1024.0


def gdal_formats(folder):
    from osgeo import gdal
    gdal.UseExceptions()
    nbx, nby = 4000, 3000
    values = np.random.default_rng(1).uniform(0, 100, size=(nbx, nby)).astype(np.float32)
    flt = os.path.join(folder, "src.flt")
    np.flipud(values.T).tofile(flt)
    with open(os.path.join(folder, "src.hdr"), "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n"
                "byteorder LSBFIRST\n" % (nbx, nby))
    tif = os.path.join(folder, "g.tif")
    asc = os.path.join(folder, "g.asc")
    gdal.Translate(tif, flt, format="GTiff")
    # Values as the system writes them (F10.4), six header lines first.
    with open(asc, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                "nodata_value -9999\n" % (nbx, nby))
        np.savetxt(f, np.flipud(values.T), fmt="%.4f", delimiter=" ")
    values = np.round(values.astype(np.float64), 4).astype(np.float32)

    def gdal_read(name):
        dataset = gdal.Open(name)  # kept while its band is read
        return dataset.GetRasterBand(1).ReadAsArray()

    for label, name, repeat in (("GeoTIFF", tif, 5), ("ASCII grid", asc, 2)):
        got = module_read(name)
        np.testing.assert_array_equal(got, np.flipud(gdal_read(name)).T)
        t_module = best(lambda: module_read(name), repeat)
        t_gdal = best(lambda: gdal_read(name), repeat)
        print("%-10s %d x %d: read_array + get_array %7.1f ms, GDAL %7.1f ms, ratio %.2f"
              % (label, nbx, nby, 1e3 * t_module, 1e3 * t_gdal, t_module / t_gdal))
    base = peak_memory("import numpy, vorozo")
    ours = peak_memory("import vorozo; vorozo.read_array(%r)" % asc)
    theirs = peak_memory("from osgeo import gdal; d = gdal.Open(%r); "
                         "d.GetRasterBand(1).ReadAsArray()" % asc)
    print("ASCII grid of %.0f MB, values %.0f MB: peak memory above an idle interpreter: "
          "read_array %.0f MB, GDAL %.0f MB" % (os.path.getsize(asc) / 1e6, values.nbytes / 1e6,
                                                 ours - base, theirs - base))


def main():
    with tempfile.TemporaryDirectory(prefix="vorozo-bench-") as folder:
        raw_grids(folder)
        gdal_formats(folder)


if __name__ == "__main__":
    main()
