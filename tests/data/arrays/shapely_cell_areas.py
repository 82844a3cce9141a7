"""Area of a polygon inside each cell of a grid, by shapely's intersection.

Reads one polygon per line: nbx nby x0 y0 dx dy, then the ring (a count and
x y pairs). Writes, for every polygon, nbx * nby lines of one area each
(rows from the bottom, x fastest), then the polygon's own area on a line.
"""
import sys

from shapely.geometry import Polygon, box


def polygons_on_grids(request_file):
    """Yields, for each request line, the polygon, its grid's cells as
    boxes (rows from the bottom, x fastest) and the words after the ring."""
    with open(request_file) as requests:
        for line in requests:
            v = line.split()
            if not v:
                continue
            nbx, nby = int(v[0]), int(v[1])
            x0, y0, dx, dy = (float(w) for w in v[2:6])
            n = int(v[6])
            polygon = Polygon([(float(v[7 + 2 * k]), float(v[8 + 2 * k])) for k in range(n)])
            cells = [box(x0 + i * dx, y0 + j * dy, x0 + (i + 1) * dx, y0 + (j + 1) * dy)
                     for j in range(nby) for i in range(nbx)]
            yield polygon, cells, v[7 + 2 * n:]


def main(request_file, answer_file):
    out = []
    for polygon, cells, _ in polygons_on_grids(request_file):
        out.extend(repr(polygon.intersection(cell).area) for cell in cells)
        out.append(repr(polygon.area))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
