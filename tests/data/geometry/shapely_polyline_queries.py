"""Answers, with shapely, the polyline queries written by the geometry
predicates test.

Input: whitespace-separated requests, each a keyword and its numbers:
  polygon R (m x1 y1 ... xm ym){R} K (x y){K}   first ring the shell, others holes
  cross ax ay bx by cx cy dx dy                  segments A-B and C-D
  distance px py ax ay bx by                     point to segment
  interpolate m (x y){m} K (d){K}                points along a line
  substring m (x y){m} s1 s2                     part of a line
Output, per request:
  polygon: K lines "contains distance-to-boundary"
  cross: "kind x y dmin", kind 0 none, 1 a point, 2 anything else; dmin the
         smallest distance from an end of one segment to the other segment
  distance: "d"
  interpolate: K lines "x y"
  substring: "n" then n lines "x y"
"""
import sys

try:
    from shapely.geometry import LineString, Point, Polygon
    from shapely.ops import substring
    from shapely.prepared import prep
except ImportError as error:
    print(f"shapely is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def main(source, target):
    with open(source) as f:
        tokens = f.read().split()
    pos = 0

    def number():
        nonlocal pos
        pos += 1
        return float(tokens[pos - 1])

    def count():
        return int(number())

    def points(m):
        return [(number(), number()) for _ in range(m)]

    out = []
    while pos < len(tokens):
        kind = tokens[pos]
        pos += 1
        if kind == "polygon":
            rings = [points(count()) for _ in range(count())]
            polygon = Polygon(rings[0], rings[1:])
            inside, boundary = prep(polygon), polygon.boundary
            for x, y in points(count()):
                p = Point(x, y)
                out.append(f"{1 if inside.contains(p) else 0} {boundary.distance(p)!r}")
        elif kind == "cross":
            a, b, c, d = points(4)
            s, t = LineString([a, b]), LineString([c, d])
            crossing = s.intersection(t)
            dmin = min(Point(a).distance(t), Point(b).distance(t),
                       Point(c).distance(s), Point(d).distance(s))
            if crossing.is_empty:
                out.append(f"0 0 0 {dmin!r}")
            elif crossing.geom_type == "Point":
                out.append(f"1 {crossing.x!r} {crossing.y!r} {dmin!r}")
            else:
                out.append(f"2 0 0 {dmin!r}")
        elif kind == "distance":
            p, a, b = points(3)
            out.append(f"{Point(p).distance(LineString([a, b]))!r}")
        elif kind == "interpolate":
            line = LineString(points(count()))
            for _ in range(count()):
                q = line.interpolate(number())
                out.append(f"{q.x!r} {q.y!r}")
        elif kind == "substring":
            line = LineString(points(count()))
            s1, s2 = number(), number()
            part = list(substring(line, s1, s2).coords)
            out.append(f"{len(part)}")
            out.extend(f"{x!r} {y!r}" for x, y in part)
        else:
            print(f"unknown request {kind!r}", file=sys.stderr)
            sys.exit(2)
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
