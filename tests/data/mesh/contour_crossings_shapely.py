"""Crossings of a polygon with the lines through the cell centres of a grid.

Input file: first line "x0 y0 dx dy nx ny", second the polygon as
"x1 y1 x2 y2 ...", then one line "x y" per boundary node. Prints the number
of crossings off the cell centres, and the number of nodes that lie off the
polygon's boundary or off every line through the centres.
"""
import sys

from shapely.geometry import LineString, Point, Polygon


def main(path):
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    x0, y0, dx, dy = map(float, lines[0][:4])
    nx, ny = int(lines[0][4]), int(lines[0][5])
    xy = list(map(float, lines[1]))
    ring = Polygon(list(zip(xy[0::2], xy[1::2]))).exterior
    xc = [x0 + (i - 0.5) * dx for i in range(1, nx + 1)]
    yc = [y0 + (j - 0.5) * dy for j in range(1, ny + 1)]
    span_x = (x0 - dx, x0 + (nx + 1) * dx)
    span_y = (y0 - dy, y0 + (ny + 1) * dy)

    def points(geometry):
        if geometry.is_empty:
            return []
        if geometry.geom_type == "Point":
            return [geometry]
        return [g for g in geometry.geoms if g.geom_type == "Point"]

    def off_centre(values, centres):
        return sum(1 for v in values if min(abs(v - c) for c in centres) > 1e-8)

    count = 0
    for y in yc:
        hits = points(ring.intersection(LineString([(span_x[0], y), (span_x[1], y)])))
        count += off_centre([p.x for p in hits], xc)
    for x in xc:
        hits = points(ring.intersection(LineString([(x, span_y[0]), (x, span_y[1])])))
        count += off_centre([p.y for p in hits], yc)

    bad = 0
    for row in lines[2:]:
        x, y = float(row[0]), float(row[1])
        on_line = min(abs(x - c) for c in xc) < 1e-9 or min(abs(y - c) for c in yc) < 1e-9
        if not on_line or ring.distance(Point(x, y)) > 1e-9:
            bad += 1
    print(count, bad)


if __name__ == "__main__":
    main(sys.argv[1])
