"""Active cells against the area each cell shares with a polygon, by shapely.

Reads one case per line: nbx nby x0 y0 dx dy, the polygon (a count and
x y pairs), then the active cells as nbx * nby characters, rows from the
bottom, x fastest ("1" active, "0" not). Writes one line per case: the
number of cells checked, the number excepted (an overlap above 0 but below
1e-9 of a cell, where rounding decides), then one "x,y,overlap,active"
word (the cell's centre, its overlap over its area) per cell that is active
without overlap or inactive with one.
"""
import os
import sys

from shapely.prepared import prep
from shapely.validation import explain_validity

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "arrays"))
from shapely_cell_areas import polygons_on_grids  # noqa: E402


def main(request_file, answer_file):
    out = []
    for polygon, cells, rest in polygons_on_grids(request_file):
        if not polygon.is_valid:
            raise SystemExit("invalid test polygon: " + explain_validity(polygon))
        active = rest[0]
        near = prep(polygon)
        checked, excepted, wrong = 0, 0, []
        for c, square in enumerate(cells):
            area = square.intersection(polygon).area if near.intersects(square) else 0.0
            if 0.0 < area < 1e-9 * square.area:
                excepted += 1
                continue
            checked += 1
            on = active[c] == "1"
            if on != (area > 0.0):
                x, y = square.centroid.coords[0]
                wrong.append(f"{x:.6g},{y:.6g},{area / square.area:.3e},{int(on)}")
        out.append(" ".join([str(checked), str(excepted)] + wrong))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
