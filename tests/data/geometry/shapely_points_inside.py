"""Whether points lie inside polygons, and how far they are from the
outline, by shapely, for the point-in-polygon test.

Input: per polygon a line "polygon n m", n lines "x y" (its vertices), then
m lines "x y" (the points).
Output: per point one line: 1 inside or 0 outside, then its distance to the
polygon's outline.
"""
import sys

try:
    from shapely.geometry import Point, Polygon
except ImportError as error:
    print(f"shapely is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def main(source, target):
    with open(source) as f:
        tokens = f.read().split()
    out = []
    i = 0
    while i < len(tokens):
        n, m = int(tokens[i + 1]), int(tokens[i + 2])
        i += 3
        coords = [(float(tokens[i + 2 * k]), float(tokens[i + 2 * k + 1])) for k in range(n)]
        i += 2 * n
        polygon = Polygon(coords)
        outline = polygon.exterior
        for k in range(m):
            p = Point(float(tokens[i + 2 * k]), float(tokens[i + 2 * k + 1]))
            out.append(f"{1 if polygon.contains(p) else 0} {outline.distance(p)!r}")
        i += 2 * m
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
