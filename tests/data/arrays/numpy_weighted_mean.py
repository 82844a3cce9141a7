"""Area-weighted statistics of cell values over a polygon, with shapely's
cell areas as weights and numpy's weighted mean.

Reads one polygon per line: nbx nby x0 y0 dx dy, the ring (a count and x y
pairs), then nbx * nby pairs of a cell value and its selection (1 or 0),
rows from the bottom, x fastest. Writes for each the weighted mean, the
least and the greatest value over the selected cells that the polygon
covers, one line each.
"""
import sys

import numpy as np
from shapely.geometry import Polygon, box


def main(request_file, answer_file):
    out = []
    with open(request_file) as requests:
        for line in requests:
            v = line.split()
            if not v:
                continue
            nbx, nby = int(v[0]), int(v[1])
            x0, y0, dx, dy = (float(w) for w in v[2:6])
            n = int(v[6])
            polygon = Polygon([(float(v[7 + 2 * k]), float(v[8 + 2 * k])) for k in range(n)])
            at = 7 + 2 * n
            values, weights = [], []
            for j in range(nby):
                for i in range(nbx):
                    value, selected = float(v[at]), int(v[at + 1])
                    at += 2
                    cell = box(x0 + i * dx, y0 + j * dy, x0 + (i + 1) * dx, y0 + (j + 1) * dy)
                    area = polygon.intersection(cell).area
                    if selected and area > 0.0:
                        values.append(value)
                        weights.append(area)
            values = np.array(values)
            out.append(repr(float(np.average(values, weights=np.array(weights)))))
            out.append(repr(float(values.min())))
            out.append(repr(float(values.max())))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
