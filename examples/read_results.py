#!/usr/bin/python3
"""Reads a simulation's results and an array file through vorozo alone.

    PYTHONPATH=build/python /usr/bin/python3 examples/read_results.py <folder> [picture.png]

Opens the results set of the folder (the stem search finds <folder>/simul),
prints its blocks, their sizes and the stored steps with the water volume of
each step, reads the array file <folder>/max_depth.bin, and saves a picture
of the last step's water depth (default <folder>/last_step_depth.png)."""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vorozo  # noqa: E402


def stored_steps():
    """The number of stored steps: the steps read one after the other until
    the module says the next one is outside the steps stored."""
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
    picture = sys.argv[2] if len(sys.argv) == 3 else os.path.join(folder, "last_step_depth.png")

    vorozo.r2d_init(folder)
    nb_blocks = vorozo.r2d_nbblocks()
    if nb_blocks == 0:
        sys.exit("no results found from the name %r" % folder)
    print("results of %s: %d blocks" % (folder, nb_blocks))
    blocks = []
    for k in range(1, nb_blocks + 1):
        nbx, nby, dx, dy, ox, oy, tx, ty = vorozo.r2d_hblock(k)
        blocks.append((nbx, nby, dx, dy, ox, oy))
        print("  block %d: %d x %d cells of %g x %g m, lower-left corner (%.1f, %.1f) in world"
              % (k, nbx, nby, dx, dy, ox + tx, oy + ty))

    steps = stored_steps()
    print("%d steps stored" % steps)
    for n in range(1, steps + 1):
        volume = 0.0
        wet = 0
        for k, (nbx, nby, dx, dy, _, _) in enumerate(blocks, start=1):
            depth, qx, qy = vorozo.r2d_getresults(n, nbx, nby, k)
            volume += float(depth.sum(dtype=np.float64)) * dx * dy
            wet += int(np.count_nonzero(depth))
        print("  step %d: water volume %10.1f m3 on %5d wet cells" % (n, volume, wet))

    # the last step (which = -1), block by block, mosaicked on one grid
    dx, dy = blocks[0][2], blocks[0][3]
    ox0, oy0 = min(b[4] for b in blocks), min(b[5] for b in blocks)
    nby_all = max(round((b[5] - oy0) / dy) + b[1] for b in blocks)
    nbx_all = max(round((b[4] - ox0) / dx) + b[0] for b in blocks)
    last = np.zeros((nbx_all, nby_all), dtype=np.float32, order="F")
    speed = np.zeros_like(last)
    for k, (nbx, nby, _, _, ox, oy) in enumerate(blocks, start=1):
        depth, qx, qy = vorozo.r2d_getresults(-1, nbx, nby, k)
        i0, j0 = round((ox - ox0) / dx), round((oy - oy0) / dy)
        last[i0:i0 + nbx, j0:j0 + nby] = depth
        with np.errstate(invalid="ignore", divide="ignore"):
            speed[i0:i0 + nbx, j0:j0 + nby] = np.where(depth > 0, np.hypot(qx, qy) / depth, 0.0)

    vorozo.read_array(os.path.join(folder, "max_depth.bin"))
    nx, ny = vorozo.get_nx_ny()
    deepest = vorozo.get_array(nx, ny)
    print("array max_depth.bin: %d x %d cells, largest depth %.3f m" % (nx, ny, deepest.max()))
    if deepest.shape == last.shape:
        print("  the last step is nowhere deeper than it: %s" % bool((last <= deepest).all()))

    tx, ty = vorozo.r2d_hblock(1)[6:]
    extent = [ox0 + tx, ox0 + tx + nbx_all * dx, oy0 + ty, oy0 + ty + nby_all * dy]
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 6), constrained_layout=True)
    image = top.imshow(np.ma.masked_equal(last.T, 0.0), origin="lower", extent=extent,
                       cmap="Blues", vmin=0.0, aspect="auto")
    for nbx, nby, bdx, bdy, ox, oy in blocks:
        top.add_patch(plt.Rectangle((ox + tx, oy + ty), nbx * bdx, nby * bdy, fill=False,
                                    edgecolor="0.4", linewidth=0.8))
    figure.colorbar(image, ax=top, label="water depth (m)")
    top.set_title("Water depth at the last of %d steps (%d blocks)" % (steps, nb_blocks))
    top.set_xlabel("x (m)")
    top.set_ylabel("y (m)")
    top.ticklabel_format(useOffset=False, style="plain")
    x = extent[0] + (np.arange(nbx_all) + 0.5) * dx
    middle = nby_all // 2
    bottom.plot(x, last[:, middle], label="depth, last step")
    bottom.plot(x, deepest[:, middle] if deepest.shape == last.shape else np.nan * x,
                "--", label="largest depth, max_depth.bin")
    bottom.set_ylabel("depth (m)")
    right = bottom.twinx()
    right.plot(x, speed[:, middle], ":", color="tab:green", label="speed, last step (m/s)")
    right.set_ylabel("speed (m/s)")
    bottom.set_xlabel("x (m)")
    bottom.ticklabel_format(useOffset=False, style="plain")
    lines = bottom.get_lines() + right.get_lines()
    bottom.legend(lines, [line.get_label() for line in lines], loc="upper right")
    bottom.set_title("Along the middle of the channel")
    figure.savefig(picture, dpi=100)
    print("picture of the last step's water depth: %s" % picture)


if __name__ == "__main__":
    main()
