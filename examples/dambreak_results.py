#!/usr/bin/python3
"""Reads back the dam break that run2d computed, through vorozo and numpy.

    PYTHONPATH=build/python /usr/bin/python3 examples/dambreak_results.py <folder> [picture.png]

The folder is the one run2d ran in (it holds dambreak.nap, the results set
"bloc1" and "storagevolume.txt"). The script prints the blocks and the stored
steps, the volume of every step beside the one the run wrote, compares the
depth along the basin's middle row with Ritter's solution while the wave is
still a one-dimensional dam break, and saves a picture of the last step's
depth and of the largest depth over the steps (default
<folder>/dambreak_depth.png)."""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.cm  # noqa: E402
import matplotlib.colors  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vorozo  # noqa: E402

G = 9.81
UPSTREAM_DEPTH = 2.0
DAM = 40.0  # m from the upstream wall
COMPARED_LENGTH = 80.0  # the obstacles start beyond
COMPARED_TIMES = (1.0, 2.0, 3.0, 4.0)  # before the front reaches the obstacles
FRONT_DEPTH = 0.01  # m: where the water ends

DRY_COLOUR = (0.87, 0.80, 0.65, 1.0)  # sand
INACTIVE_COLOUR = (0.25, 0.25, 0.25, 1.0)  # dark grey
DEPTH_MAP = matplotlib.colormaps["viridis"]


def ritter(x, t):
    """Depth of the dam break over a dry bed at x (m from the upstream wall)
    and t > 0 (s)."""
    c0 = np.sqrt(G * UPSTREAM_DEPTH)
    xi = (x - DAM) / t
    h = (2.0 * c0 - xi) ** 2 / (9.0 * G)
    return np.where(xi < -c0, UPSTREAM_DEPTH, np.where(xi > 2.0 * c0, 0.0, h))


def front(x, h):
    """The first place downstream of the dam where the depth falls below
    FRONT_DEPTH."""
    below = np.nonzero((x > DAM) & (h < FRONT_DEPTH))[0]
    return x[below[0]] if below.size else x[-1]


def depth_picture(ax, depth, inactive, time, what, vmax, extent=None):
    """Draws depth (nbx x nby) on ax: dry cells (no stored depth) and inactive
    cells each in a colour of their own, wet cells on the depth scale with a
    colour bar in metres, the simulated time in the title. Returns the colours
    drawn, one RGBA row per cell, shaped as depth. extent: the grid's
    (left, right, bottom, top) in metres."""
    norm = matplotlib.colors.Normalize(vmin=0.0, vmax=vmax)
    colours = DEPTH_MAP(norm(depth))
    colours[depth <= 0.0] = DRY_COLOUR
    colours[inactive] = INACTIVE_COLOUR
    ax.imshow(np.transpose(colours, (1, 0, 2)), origin="lower", interpolation="nearest",
              extent=extent)
    ax.set_title("%s, t = %.1f s" % (what, time))
    ax.set_xlabel("x [m]" if extent else "cell along x")
    ax.set_ylabel("y [m]" if extent else "cell along y")
    bar = plt.colorbar(matplotlib.cm.ScalarMappable(norm=norm, cmap=DEPTH_MAP), ax=ax,
                       shrink=0.8)
    bar.set_label("water depth [m]")
    return colours


def stored_steps():
    """The steps of the results set: read one after the other until the
    module says the next one is outside the steps stored."""
    n = 0
    while True:
        try:
            vorozo.r2d_getresults(n + 1, 0, 0, 1)
        except vorozo.error as e:
            if "outside" in str(e):
                return n
            raise
        n += 1


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) == 3 else os.path.join(folder, "dambreak_depth.png")

    vorozo.r2d_init(folder)
    if vorozo.r2d_nbblocks() != 1:
        sys.exit("expected one block of results in %s" % folder)
    nbx, nby, dx, dy, ox, oy, tx, ty = vorozo.r2d_hblock(1)
    print("results of %s: 1 block of %d x %d cells of %g x %g m" % (folder, nbx, nby, dx, dy))
    steps = stored_steps()
    print("%d steps stored" % steps)

    vorozo.read_array(os.path.join(folder, "dambreak.nap"))
    inactive = vorozo.get_array(nbx, nby) == 0.0

    # "storagevolume.txt" has one line per stored step: its time and the
    # volume the run computed in double precision.
    lines = np.loadtxt(os.path.join(folder, "storagevolume.txt"), ndmin=2)
    if lines.shape[0] != steps:
        sys.exit("storagevolume.txt has %d lines for %d steps" % (lines.shape[0], steps))

    x = ox + (np.arange(nbx) + 0.5) * dx  # cell centres, m from the upstream wall
    middle = nby // 2
    compared = (x > 0.0) & (x < COMPARED_LENGTH)  # the basin, not its ring
    largest = np.zeros((nbx, nby), dtype=np.float32)
    print("  step   time [s]   volume run [m3]   volume of the depths [m3]")
    for n in range(1, steps + 1):
        depth, qx, qy = vorozo.r2d_getresults(n, nbx, nby, 1)
        largest = np.maximum(largest, depth)
        volume = float(np.sum(depth, dtype=np.float64)) * dx * dy
        print("  %4d %10.3f %17.6f %27.6f" % (n, lines[n - 1, 0], lines[n - 1, 1], volume))

    print("Ritter's solution along the middle row (y = %.2f m), x < %g m:"
          % (oy + (middle + 0.5) * dy, COMPARED_LENGTH))
    for n in range(1, steps + 1):
        t = lines[n - 1, 0]
        if not any(abs(t - c) < 0.5 for c in COMPARED_TIMES):
            continue
        depth = vorozo.r2d_getresults(n, nbx, nby, 1)[0][:, middle].astype(np.float64)
        exact = ritter(x, t)
        l1 = np.sum(np.abs(depth - exact)[compared]) / np.sum(exact[compared])
        print("  t = %6.3f s: relative L1 difference %.3f %%, front at %6.2f m (Ritter %6.2f m)"
              % (t, 100.0 * l1, front(x, depth), front(x, exact)))

    last, _, _ = vorozo.r2d_getresults(steps, nbx, nby, 1)
    figure, axes = plt.subplots(2, 1, figsize=(10, 8))
    vmax = float(largest.max())
    extent = (ox, ox + nbx * dx, oy, oy + nby * dy)
    depth_picture(axes[0], last, inactive, lines[-1, 0], "depth", vmax, extent)
    depth_picture(axes[1], largest, inactive, lines[-1, 0], "largest depth since 0 s", vmax,
                  extent)
    figure.tight_layout()
    figure.savefig(picture, dpi=100)
    print("picture: %s" % picture)


if __name__ == "__main__":
    main()
