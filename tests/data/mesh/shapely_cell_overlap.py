"""Active cells against the area each cell shares with a polygon, by shapely.

Reads one case per line: nbx nby x0 y0 dx dy, the polygon (a count and
x y pairs), then the active cells as nbx * nby characters, rows from the
bottom, x fastest ("1" active, "0" not). Writes one line per case: the
number of cells checked, the number excepted (an overlap above 0 but below
1e-9 of a cell, where rounding decides), then one "i,j,area,active" word
per cell that is active without overlap or inactive with one.
"""
import sys

from shapely.geometry import Polygon, box
from shapely.prepared import prep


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
            ring = [(float(v[7 + 2 * k]), float(v[8 + 2 * k])) for k in range(n)]
            active = v[7 + 2 * n]
            polygon = Polygon(ring)
            if not polygon.is_valid:
                from shapely.validation import explain_validity
                raise SystemExit("invalid test polygon: " + explain_validity(polygon))
            near = prep(polygon)
            cell = dx * dy
            checked, excepted, wrong = 0, 0, []
            for j in range(1, nby + 1):
                for i in range(1, nbx + 1):
                    square = box(x0 + (i - 1) * dx, y0 + (j - 1) * dy, x0 + i * dx, y0 + j * dy)
                    area = square.intersection(polygon).area if near.intersects(square) else 0.0
                    on = active[(j - 1) * nbx + (i - 1)] == "1"
                    if 0.0 < area < 1e-9 * cell:
                        excepted += 1
                        continue
                    checked += 1
                    if on != (area > 0.0):
                        wrong.append(f"{i},{j},{area / cell:.3e},{int(on)}")
            out.append(" ".join([str(checked), str(excepted)] + wrong))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
