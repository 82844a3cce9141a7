"""For each polygon of a file, the cell sides of a grid that it covers.

Usage: cutcell_borders_shapely.py POLYGONS NX NY DX DY OX OY

POLYGONS holds one polygon a line, "x1 y1 x2 y2 ...". For each one the
script prints "polygon", then one line "o i j length pieces" per cell side
the polygon's inside meets in more than a point: o = 2 for the side on the
horizontal line y = oy + (j - 1) dy between x = ox + (i - 1) dx and ox + i dx,
o = 1 for the side on the vertical line x = ox + (i - 1) dx between
y = oy + (j - 1) dy and oy + j dy; length is the length of the side inside
the polygon, pieces the number of separate stretches it makes.
"""
import sys

from shapely.geometry import LineString, Polygon


def stretches(side, polygon):
    inside = side.intersection(polygon)
    parts = getattr(inside, "geoms", [inside])
    lines = [p for p in parts if p.geom_type == "LineString" and p.length > 0]
    return sum(p.length for p in lines), len(lines)


def main():
    path = sys.argv[1]
    nx, ny = int(sys.argv[2]), int(sys.argv[3])
    dx, dy, ox, oy = (float(v) for v in sys.argv[4:8])
    with open(path) as f:
        for row in f:
            values = [float(v) for v in row.split()]
            polygon = Polygon(list(zip(values[0::2], values[1::2])))
            print("polygon")
            for j in range(1, ny + 2):
                y = oy + (j - 1) * dy
                for i in range(1, nx + 1):
                    side = LineString([(ox + (i - 1) * dx, y), (ox + i * dx, y)])
                    length, pieces = stretches(side, polygon)
                    if pieces:
                        print(2, i, j, repr(length), pieces)
            for i in range(1, nx + 2):
                x = ox + (i - 1) * dx
                for j in range(1, ny + 1):
                    side = LineString([(x, oy + (j - 1) * dy), (x, oy + j * dy)])
                    length, pieces = stretches(side, polygon)
                    if pieces:
                        print(1, i, j, repr(length), pieces)


if __name__ == "__main__":
    main()
