#!/usr/bin/python3
"""r2d_getresults over every step of a large block, next to numpy reading the
same bytes.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_getresults.py [nbx nby steps]

The results set is written here from the file layouts (one block, a wet
fraction of its cells stored per step). For every step the module reads the
block's index and its three fields and expands them into three dense arrays;
the references read the same bytes with numpy.fromfile (index, depth, qx,
qy), then also write three dense arrays once (the floor of what any reader
must do), then also expand them with numpy. The figures are the ratios of the
module's time to the references' (best of several runs)."""

import os
import struct
import sys
import tempfile
import time

import numpy as np

import vorozo

HW, SHW, BW = 598, 56, 50
RECL = 1000


def records(nbytes):
    return -(-nbytes // RECL)


def write_set(stem, nbx, nby, steps, rng):
    """One block of nbx x nby cells, precision 4; returns each step's entry
    (V, rcsr_record, field_record)."""
    wps = SHW + BW
    entries = []
    rcsr_next = field_next = 1
    with open(stem + ".HEAD", "wb") as head, open(stem + ".RCSR", "wb") as rcsr, \
            open(stem + ".RH", "wb") as rh, open(stem + ".RUH", "wb") as ruh, \
            open(stem + ".RVH", "wb") as rvh:
        head.write(struct.pack("<iiiiiddi", HW, SHW, 0, 1, BW, 0.0, 0.0, 4))
        for n in range(steps):
            wet = rng.uniform(size=(nbx, nby)) < 0.5 + 0.4 * n / max(1, steps - 1)
            j, i = np.nonzero(wet.T)  # by columns, rows within a column
            v = len(i)
            rows = (i + 1).astype("<i4")
            pointers = np.concatenate([[1], np.cumsum(np.bincount(j, minlength=nby)) + 1])
            rcsr.seek((rcsr_next - 1) * RECL)
            rcsr.write(rows.tobytes())
            second = rcsr_next + records(4 * v)
            rcsr.seek((second - 1) * RECL)
            rcsr.write(pointers.astype("<i4").tobytes())
            for f in (rh, ruh, rvh):
                f.seek((field_next - 1) * RECL)
                f.write(rng.uniform(0.0, 3.0, v).astype("<f4").tobytes())
            entries.append((v, rcsr_next, field_next))
            s = 4 * (HW + n * wps)
            head.seek(s)
            head.write(struct.pack("<id", n + 1, float(n)))
            head.seek(s + 4 * SHW)
            head.write(struct.pack("<7i4f2i", field_next, RECL, rcsr_next, RECL, v, nbx, nby,
                                   1.0, 1.0, 0.0, 0.0, 1, 1))
            rcsr_next = second + records(4 * (nby + 1))
            field_next += records(4 * v)
    return entries


def numpy_read(stem, nby, entry, expand, nbx):
    v, rcsr_record, field_record = entry
    rows = np.fromfile(stem + ".RCSR", dtype="<i4", count=v, offset=(rcsr_record - 1) * RECL)
    pointers = np.fromfile(stem + ".RCSR", dtype="<i4", count=nby + 1,
                           offset=(rcsr_record - 1 + records(4 * v)) * RECL)
    fields = [np.fromfile(stem + ext, dtype="<f4", count=v, offset=(field_record - 1) * RECL)
              for ext in (".RH", ".RUH", ".RVH")]
    if not expand:
        return fields
    columns = np.repeat(np.arange(nby), np.diff(pointers))
    flat = (rows - 1) + columns * nbx
    out = []
    for values in fields:
        dense = np.zeros((nbx, nby), dtype=np.float32, order="F")
        dense.reshape(-1, order="F")[flat] = values
        out.append(dense)
    return out


def best(function, repeat=5):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    nbx, nby, steps = (int(a) for a in sys.argv[1:4]) if len(sys.argv) > 3 else (2000, 1500, 6)
    rng = np.random.default_rng(0)
    with tempfile.TemporaryDirectory(prefix="vorozo-bench-") as folder:
        stem = os.path.join(folder, "simul")
        entries = write_set(stem, nbx, nby, steps, rng)
        vorozo.r2d_init(folder)
        assert vorozo.r2d_nbblocks() == 1
        # the module agrees with numpy before it is timed
        for n, entry in enumerate(entries, start=1):
            for got, want in zip(vorozo.r2d_getresults(n, nbx, nby, 1),
                                 numpy_read(stem, nby, entry, True, nbx)):
                np.testing.assert_array_equal(got, want)

        def module():
            for n in range(1, steps + 1):
                vorozo.r2d_getresults(n, nbx, nby, 1)

        def fromfile():
            for entry in entries:
                numpy_read(stem, nby, entry, False, nbx)

        def fromfile_expanded():
            for entry in entries:
                numpy_read(stem, nby, entry, True, nbx)

        def floor():
            # the bytes read, and three dense arrays each written once
            for entry in entries:
                numpy_read(stem, nby, entry, False, nbx)
                for _ in range(3):
                    np.empty((nbx, nby), dtype=np.float32, order="F").fill(1.0)

        t_module = best(module)
        t_read = best(fromfile)
        t_expand = best(fromfile_expanded)
        t_floor = best(floor)
        stored = sum(e[0] for e in entries)
        print("block %d x %d, %d steps, %.1f%% of the cells stored"
              % (nbx, nby, steps, 100.0 * stored / (nbx * nby * steps)))
        print("r2d_getresults, every step:         %8.1f ms" % (1e3 * t_module))
        print("numpy.fromfile of the same bytes:   %8.1f ms   ratio %.2f"
              % (1e3 * t_read, t_module / t_read))
        print("numpy.fromfile, dense written once: %8.1f ms   ratio %.2f (the floor)"
              % (1e3 * t_floor, t_module / t_floor))
        print("numpy.fromfile and numpy expansion: %8.1f ms   ratio %.2f"
              % (1e3 * t_expand, t_module / t_expand))


if __name__ == "__main__":
    main()
