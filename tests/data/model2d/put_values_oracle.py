#!/usr/bin/python3
"""The values the aggregations should put on each cell, written out of numpy
from the rules themselves (not from the library's code): the fine cells
whose interior meets a cell's window, each weighing its overlap with it.

Usage: put_values_oracle.py case.json out.txt

case.json: the fine grid (nbx, nby, d, ox, oy), the raw float32 files of
the bed, the depth and an input selection (uint8), the mesh (nx, ny, D,
origin 0) with its active cells, and the thresholds. out.txt: one line per
method and node, "method i j value".
"""
import json
import sys

import numpy as np

NO_VALUE = np.float32(-999999.0)
MISSING_BED = 999999.0
EPS = 1e-6


def main():
    case = json.load(open(sys.argv[1]))
    nbx, nby, d = case["nbx"], case["nby"], case["d"]
    ox, oy = case["ox"], case["oy"]
    big_d = case["D"]

    def load(name, dtype):
        a = np.fromfile(case[name], dtype=dtype)
        return a.reshape(nby, nbx).T  # [i - 1, j - 1]

    bed = load("bed", np.float32)
    depth = load("depth", np.float32)
    selection = load("selection", np.uint8) != 0

    edges_x = ox + d * np.arange(nbx)
    edges_y = oy + d * np.arange(nby)

    def overlaps(x0, x1, y0, y1, clip=False):
        """Overlap areas of every fine cell with the window, 0 outside; None
        when the window reaches beyond the grid (no cut of it exists)."""
        if not clip and (x0 < ox - EPS or y0 < oy - EPS or x1 > ox + nbx * d + EPS
                         or y1 > oy + nby * d + EPS):
            return None
        fx = np.minimum(edges_x + d, x1) - np.maximum(edges_x, x0)
        fy = np.minimum(edges_y + d, y1) - np.maximum(edges_y, y0)
        fx[fx <= EPS] = 0.0
        fy[fy <= EPS] = 0.0
        return np.outer(fx, fy)

    def window(i, j):
        x0 = (i - 1) * big_d
        y0 = (j - 1) * big_d
        return [x0, x0 + big_d, y0, y0 + big_d]

    def mean(values, sel, w):
        if w is None:
            return NO_VALUE
        weight = np.where(sel & (w > 0), w, 0.0)
        total = weight.sum()
        if total == 0.0:
            return NO_VALUE
        return np.float32((weight * values.astype(np.float64)).sum() / total)

    def maximum(values, sel, w):
        if w is None:
            return NO_VALUE
        inside = sel & (w > 0)
        return np.float32(values[inside].max()) if inside.any() else NO_VALUE

    def mean_of_lowest(values, w, count):
        if w is None:
            return NO_VALUE
        inside = w > 0
        order = np.argsort(values[inside], kind="stable")[:count]
        v = values[inside][order].astype(np.float64)
        wt = w[inside][order]
        return np.float32((v * wt).sum() / wt.sum())

    nodes = [tuple(n) for n in case["nodes"]]
    active = set(nodes)
    out = []

    def put(method, i, j, value):
        out.append("%s %d %d %.9g" % (method, i, j, value))

    every = np.ones_like(selection)
    threshold_1 = np.float32(case["threshold_1"])
    threshold_2 = np.float32(case["threshold_2"])
    riverbed_wet = depth >= np.float32(1e-5)
    wet_cells = depth != 0
    surface = (depth + bed).astype(np.float32)
    wet_node = {}
    wet_dry_bed = {}
    for (i, j) in nodes:
        w = overlaps(*window(i, j))
        v = mean(bed, selection, w)
        put("filter_mean", i, j, MISSING_BED if v == NO_VALUE else v)
        v = maximum(bed, selection, w)
        put("filter_max", i, j, MISSING_BED if v == NO_VALUE else v)
        v = mean(bed, bed < threshold_1, w)
        put("threshold", i, j, MISSING_BED if v == NO_VALUE else v)

        # Riverbed: the fraction of selected cells among those of the cut.
        fraction = np.float32(0.0)
        if w is not None:
            inside = w > 0
            fraction = np.float32(riverbed_wet[inside].sum()) / np.float32(inside.sum())
        v = mean(bed, riverbed_wet, w) if fraction > threshold_2 else NO_VALUE
        river_bed = MISSING_BED if v == NO_VALUE else float(v)
        put("riverbed", i, j, river_bed)
        s = mean(surface, riverbed_wet, w) if fraction > threshold_2 else NO_VALUE
        s_bed = float(np.float64(river_bed))
        put("riverbed_depth", i, j,
            float(s) - s_bed if s != NO_VALUE and float(s) > s_bed else 0.0)

        area = np.float32((np.where(wet_cells, overlaps(*window(i, j), clip=True), 0.0)).sum())
        wet_node[(i, j)] = bool(area >= np.float32(0.25))

    for (i, j) in nodes:
        x0, x1, y0, y1 = window(i, j)
        if wet_node[(i, j)]:
            v = mean(bed, wet_cells, overlaps(x0, x1, y0, y1))
        else:
            left = wet_node.get((i - 1, j), False)
            right = wet_node.get((i + 1, j), False)
            below = wet_node.get((i, j - 1), False)
            above = wet_node.get((i, j + 1), False)
            if not (left or right or below or above):
                v = mean_of_lowest(bed, overlaps(x0, x1, y0, y1), 14)
            else:
                if left:
                    x0 -= big_d
                    x1 -= big_d
                if right:
                    x1 += big_d
                if below:
                    y0 -= big_d
                    y1 -= big_d
                if above:
                    y1 += big_d
                v = maximum(bed, every, overlaps(x0, x1, y0, y1))
        wet_dry_bed[(i, j)] = float(v)
        put("wetdry_bed", i, j, float(v))
        put("wetdry_wet", i, j, 1.0 if wet_node[(i, j)] else 0.0)

    for (i, j) in nodes:
        h = 0.0
        if wet_node[(i, j)]:
            s = mean(surface, wet_cells, overlaps(*window(i, j)))
            b = wet_dry_bed[(i, j)]
            if s != NO_VALUE and float(s) > b:
                h = float(s) - b
        put("wetdry_depth", i, j, h)

    del active
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
