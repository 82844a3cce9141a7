"""The cells whose centres lie inside a polygon, by shapely.

Usage: convergence_cells_shapely.py requests answers

Reads one case per line: nbx nby x0 y0 dx dy, then the polygon as a count
and x y pairs. Writes one line per case: "i j" of every cell whose centre
the polygon contains, row by row from the bottom, left to right (cells
from 1). An invalid polygon stops the script.
"""
import sys

from shapely.geometry import Point, Polygon
from shapely.prepared import prep
from shapely.validation import explain_validity


def main(request_file, answer_file):
    out = []
    with open(request_file) as requests:
        for line in requests:
            words = line.split()
            if not words:
                continue
            nbx, nby = int(words[0]), int(words[1])
            x0, y0, dx, dy = (float(w) for w in words[2:6])
            n = int(words[6])
            xy = [float(w) for w in words[7:7 + 2 * n]]
            polygon = Polygon(list(zip(xy[0::2], xy[1::2])))
            if not polygon.is_valid:
                raise SystemExit("invalid test polygon: " + explain_validity(polygon))
            inside = prep(polygon)
            cells = []
            for j in range(1, nby + 1):
                for i in range(1, nbx + 1):
                    if inside.contains(Point(x0 + (i - 0.5) * dx, y0 + (j - 0.5) * dy)):
                        cells.append("%d %d" % (i, j))
            out.append(" ".join(cells))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
