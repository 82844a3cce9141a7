"""Area-weighted statistics of cell values over a polygon, with shapely's
cell areas as weights and numpy's weighted mean.

Reads one polygon per line as shapely_cell_areas.py does, followed by
nbx * nby pairs of a cell value and its selection (1 or 0), rows from the
bottom, x fastest. Writes for each the weighted mean, the least and the
greatest value over the selected cells that the polygon covers, one line
each.
"""
import sys

import numpy as np

from shapely_cell_areas import polygons_on_grids


def main(request_file, answer_file):
    out = []
    for polygon, cells, rest in polygons_on_grids(request_file):
        values, weights = [], []
        for k, cell in enumerate(cells):
            value, selected = float(rest[2 * k]), int(rest[2 * k + 1])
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
