"""Block masks as numpy and shapely compute them from a layout's rules.

Usage: bloc_masks_oracle.py case.json

Cells whose centres lie inside a block's contour belong to it; a later block
wins over an earlier one where its interior (not its outer ring) lies over
it; a finer block takes the whole coarse cell it reaches, a coarser one
clears the fine cells beneath it; counterparts beyond a grid are skipped;
every block is then cut to the global contour. The masks written by the
library ("_napgen.bin", "_napbloc.bin", float32, blocks one after the other)
must hold 1 and the block numbers exactly there. Prints the differences and
exits 1 when there are any.
"""
import json
import sys

import numpy as np
from shapely import vectorized
from shapely.geometry import Polygon


def nint(w):
    return int(np.sign(w) * np.floor(abs(w) + 0.5))


def cell(x, origin, d):
    u = x - origin
    if abs(u) < 1e-8:
        u = 0.0
    return nint(u / d + 0.5)


def inside(ring, xs, ys):
    return vectorized.contains(Polygon(ring), xs, ys)


def centres_mask(ring, ox, oy, dx, dy, nx, ny):
    i = np.arange(1, nx + 1)
    j = np.arange(1, ny + 1)
    xs, ys = np.meshgrid(ox + (i - 0.5) * dx, oy + (j - 0.5) * dy)
    return inside(ring, xs, ys)  # rows j, columns i


def main():
    case = json.load(open(sys.argv[1]))
    blocks = case["blocks"]
    x0 = min(b["xmin"] for b in blocks)
    x1 = max(b["xmax"] for b in blocks)
    y0 = min(b["ymin"] for b in blocks)
    y1 = max(b["ymax"] for b in blocks)
    sx = min(b["dx"] for b in blocks)
    sy = min(b["dy"] for b in blocks)
    gnx = int((x1 - x0) / sx)
    gny = int((y1 - y0) / sy)
    glob = centres_mask(case["contour"], x0, y0, sx, sy, gnx, gny)

    grids = []
    for b in blocks:
        g = dict(ox=b["xmin"] - x0, oy=b["ymin"] - y0, dx=b["dx"], dy=b["dy"],
                 nx=int((b["xmax"] - b["xmin"]) / b["dx"]),
                 ny=int((b["ymax"] - b["ymin"]) / b["dy"]))
        g["m"] = centres_mask(b["contour"], g["ox"] + x0, g["oy"] + y0, g["dx"], g["dy"],
                              g["nx"], g["ny"])
        grids.append(g)

    def at(g, i, j):
        return 1 <= i <= g["nx"] and 1 <= j <= g["ny"]

    for mi in range(1, len(grids)):
        for li in range(mi):
            m, l = grids[mi], grids[li]
            same = m["dx"] == l["dx"] and m["dy"] == l["dy"]
            finer = m["dx"] < l["dx"] and m["dy"] < l["dy"]
            for i in range(2, m["nx"]):
                for j in range(2, m["ny"]):
                    if not m["m"][j - 1, i - 1]:
                        continue
                    x = m["ox"] + (i - 0.5) * m["dx"]
                    y = m["oy"] + (j - 0.5) * m["dy"]
                    if same:
                        il, jl = cell(x, l["ox"], l["dx"]), cell(y, l["oy"], l["dy"])
                        if at(l, il, jl):
                            l["m"][jl - 1, il - 1] = False
                    elif finer:
                        il, jl = cell(x, l["ox"], l["dx"]), cell(y, l["oy"], l["dy"])
                        if not at(l, il, jl) or not l["m"][jl - 1, il - 1]:
                            continue
                        l["m"][jl - 1, il - 1] = False
                        xl = l["ox"] + (il - 0.5) * l["dx"]
                        yl = l["oy"] + (jl - 0.5) * l["dy"]
                        i1 = cell(xl - l["dx"] / 2 + m["dx"] / 2, m["ox"], m["dx"])
                        i2 = cell(xl + l["dx"] / 2 - m["dx"] / 2, m["ox"], m["dx"])
                        j1 = cell(yl - l["dy"] / 2 + m["dy"] / 2, m["oy"], m["dy"])
                        j2 = cell(yl + l["dy"] / 2 - m["dy"] / 2, m["oy"], m["dy"])
                        for ii in range(max(i1, 1), min(i2, m["nx"]) + 1):
                            for jj in range(max(j1, 1), min(j2, m["ny"]) + 1):
                                m["m"][jj - 1, ii - 1] = True
                    else:
                        i1 = cell(x - m["dx"] / 2 + l["dx"] / 2, l["ox"], l["dx"])
                        i2 = cell(x + m["dx"] / 2 - l["dx"] / 2, l["ox"], l["dx"])
                        j1 = cell(y - m["dy"] / 2 + l["dy"] / 2, l["oy"], l["dy"])
                        j2 = cell(y + m["dy"] / 2 - l["dy"] / 2, l["oy"], l["dy"])
                        for ii in range(max(i1, 1), min(i2, l["nx"]) + 1):
                            for jj in range(max(j1, 1), min(j2, l["ny"]) + 1):
                                l["m"][jj - 1, ii - 1] = False

    for g in grids:
        g["m"] &= centres_mask(case["contour"], g["ox"] + x0, g["oy"] + y0, g["dx"], g["dy"],
                               g["nx"], g["ny"])

    problems = []
    stem = case["stem"]
    got = np.fromfile(stem + "_napgen.bin", dtype="<f4")
    if got.size != gnx * gny or not np.array_equal(got.reshape(gny, gnx), glob.astype("f4")):
        problems.append("_napgen.bin differs")
    got = np.fromfile(stem + "_napbloc.bin", dtype="<f4")
    at0 = 0
    for n, g in enumerate(grids, start=1):
        size = g["nx"] * g["ny"]
        want = np.where(g["m"], np.float32(n), np.float32(0)).astype("f4")
        part = got[at0:at0 + size]
        at0 += size
        if part.size != size or not np.array_equal(part.reshape(g["ny"], g["nx"]), want):
            bad = [] if part.size != size else np.argwhere(part.reshape(g["ny"], g["nx"]) != want)
            problems.append("block %d differs at %d cells, first (i, j) %s" %
                            (n, len(bad), [(int(c[1]) + 1, int(c[0]) + 1) for c in bad[:5]]))
    if at0 != got.size:
        problems.append("_napbloc.bin holds %d values, not %d" % (got.size, at0))
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


main()
