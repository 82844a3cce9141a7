#!/usr/bin/python3
"""Writes the arrays of the bundled dam break (numpy alone):

    /usr/bin/python3 examples/dambreak/make_inputs.py [folder]

A closed basin of 120 x 40 m in 0.5 m cells, inside a ring of inactive cells:
2 m of water behind a dam across the whole width, 40 m from the upstream
wall, a dry flat floor in front; beyond 80 m a block of inactive cells and an
emerged bump for the wave to run around. Each array is raw little-endian
4-byte reals, x fastest, with its text header beside it."""

import os
import sys

import numpy as np

CELL = 0.5
NX, NY = 240, 80  # computed cells; the grid adds a ring of one cell
DAM, DEPTH = 40.0, 2.0


def write_array(path, values):
    nbx, nby = values.shape
    np.asarray(values, dtype="<f4").ravel(order="F").tofile(path)
    with open(path + ".txt", "w") as f:
        f.write("NbX : %5d\nNbY : %5d\n" % (nbx, nby))
        f.write("OrigX : %18.6f\nOrigY : %18.6f\n" % (-CELL, -CELL))
        f.write("dX : %16.10f\ndY : %16.10f\n" % (CELL, CELL))
        f.write("TypeEnregistrement : 1\n")
        f.write("TranslX : %18.8f\nTranslY : %18.8f\n" % (0.0, 0.0))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    # cell centres, the ring included: x from -0.25 to 120.25
    x = (np.arange(NX + 2) - 0.5) * CELL
    y = (np.arange(NY + 2) - 0.5) * CELL
    X, Y = np.meshgrid(x, y, indexing="ij")

    active = np.zeros((NX + 2, NY + 2), dtype=np.float32)
    active[1:-1, 1:-1] = 1.0
    block = (X > 84.0) & (X < 90.0) & (Y > 14.0) & (Y < 26.0)
    active[block] = 0.0

    # 3 m high: above the water at every time, the reflected waves included
    bed = 3.0 * np.exp(-((X - 104.0) ** 2 + (Y - 30.0) ** 2) / 12.0)
    bed = np.where(bed < 1e-3, 0.0, bed) * active

    depth = np.where(X < DAM, DEPTH, 0.0) * active

    write_array(os.path.join(folder, "dambreak.nap"), active)
    write_array(os.path.join(folder, "dambreak.top"), bed)
    write_array(os.path.join(folder, "dambreak.hbin"), depth)


if __name__ == "__main__":
    main()
