"""Lengths, areas and orientations of the cases written by the geometry
measures test, measured by shapely.

Input: per case a line "ring n" or "line n", then n lines "x y".
Output: per case one line. A ring: ring length (closing segment counted),
open length, polygon area, orientation (1 clockwise, -1 counter-clockwise).
A line: its length.
"""
import sys

try:
    from shapely.geometry import LinearRing, LineString, Polygon
except ImportError as error:
    print(f"shapely is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def main(source, target):
    with open(source) as f:
        tokens = f.read().split()
    out = []
    i = 0
    while i < len(tokens):
        kind, n = tokens[i], int(tokens[i + 1])
        i += 2
        coords = [(float(tokens[i + 2 * k]), float(tokens[i + 2 * k + 1])) for k in range(n)]
        i += 2 * n
        if kind == "ring":
            ring = LinearRing(coords)
            out.append(f"{ring.length!r} {LineString(coords).length!r} "
                       f"{Polygon(coords).area!r} {-1 if ring.is_ccw else 1}")
        else:
            out.append(f"{LineString(coords).length!r}")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
