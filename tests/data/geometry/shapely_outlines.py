"""Outlines of cell patches, as the outline test wrote them, against the
union of the cells as shapely (GEOS) forms it.

Input: per case a line "case flag ncells nrings", ncells lines "i j" (cell
(i, j) covers [i - 1, i] x [j - 1, j]), then per ring a line "ring n" and n
lines "x y".
Output: per case one line: the area of the symmetric difference between the
cells' union and the region the rings enclose by nesting parity, the number
of rings whose turning sense does not follow their nesting (even nesting
counter-clockwise, or clockwise with the flag 1), and the deepest nesting.
The nesting count of a ring is the number of other rings whose polygon
covers its polygon.
"""
import sys

try:
    from shapely.geometry import LinearRing, Polygon, box
    from shapely.ops import unary_union
    from shapely.validation import make_valid
except ImportError as error:
    print(f"shapely is not installed for {sys.executable}: {error}", file=sys.stderr)
    sys.exit(3)


def main(source, target):
    with open(source) as f:
        tokens = f.read().split()
    out = []
    i = 0
    while i < len(tokens):
        assert tokens[i] == "case"
        flag, ncells, nrings = int(tokens[i + 1]), int(tokens[i + 2]), int(tokens[i + 3])
        i += 4
        cells = []
        for _ in range(ncells):
            cells.append(box(int(tokens[i]) - 1, int(tokens[i + 1]) - 1, int(tokens[i]), int(tokens[i + 1])))
            i += 2
        rings = []
        for _ in range(nrings):
            assert tokens[i] == "ring"
            n = int(tokens[i + 1])
            i += 2
            rings.append([(float(tokens[i + 2 * k]), float(tokens[i + 2 * k + 1])) for k in range(n)])
            i += 2 * n
        # Debian's shapely 1.8 raises on a valid ring that passes twice
        # through a corner unless it is made valid first.
        polygons = [make_valid(Polygon(r)) for r in rings]
        counts = [
            sum(1 for k, q in enumerate(polygons) if k != j and q.covers(p))
            for j, p in enumerate(polygons)
        ]
        region = None
        for p in polygons:
            region = p if region is None else region.symmetric_difference(p)
        union = unary_union(cells)
        difference = union.area if region is None else union.symmetric_difference(region).area
        wrong = 0
        for ring, count in zip(rings, counts):
            want_ccw = (count % 2 == 0) != (flag == 1)
            if LinearRing(ring).is_ccw != want_ccw:
                wrong += 1
        out.append(f"{difference!r} {wrong} {max(counts, default=0)}\n")
    with open(target, "w") as f:
        f.writelines(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
