"""Cell centres inside polygons with holes, by shapely's contains.

Reads one polygon per line: nbx nby x0 y0 dx dy, then the shell (a count
and x y pairs), then the number of holes and each hole likewise. Writes one
line per polygon of nbx * nby characters, rows from the bottom, x fastest:
1 inside, 0 outside, ? for a centre within 1e-6 of the boundary.
"""
import sys

from shapely.geometry import Point, Polygon


def ring(values, at):
    n = int(values[at])
    points = [(float(values[at + 1 + 2 * k]), float(values[at + 2 + 2 * k])) for k in range(n)]
    return points, at + 1 + 2 * n


def main(request_file, answer_file):
    out = []
    with open(request_file) as requests:
        for line in requests:
            v = line.split()
            if not v:
                continue
            nbx, nby = int(v[0]), int(v[1])
            x0, y0, dx, dy = (float(w) for w in v[2:6])
            shell, at = ring(v, 6)
            holes = []
            count, at = int(v[at]), at + 1
            for _ in range(count):
                hole, at = ring(v, at)
                holes.append(hole)
            polygon = Polygon(shell, holes)
            boundary = polygon.boundary
            cells = []
            for j in range(1, nby + 1):
                for i in range(1, nbx + 1):
                    p = Point(x0 + (i - 0.5) * dx, y0 + (j - 0.5) * dy)
                    if boundary.distance(p) < 1e-6:
                        cells.append("?")
                    else:
                        cells.append("1" if polygon.contains(p) else "0")
            out.append("".join(cells))
    with open(answer_file, "w") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
