"""Weights of zones drawn as polygons against shapely. Input lines:
"M exfiltration" or "M constant"; "P zone x y x y ..." (a polygon);
"C zone x0 y0 dx dy weight" (a link: the cell's lower-left corner and size,
its weight; a cell linked twice adds its weights); "A zone area" (the
zone's area). Exfiltration: a cell weighs its area inside the zone's
polygons over its own, and the zone's area is the covered area of its
linked cells. Constant: a cell weighs its covered area over that of all
linked cells, per unit of its own area, so the weights times the cell
areas add up to 1. Prints "ok" or the worst mismatch."""
import sys
from collections import defaultdict

from shapely.geometry import Polygon, box
from shapely.ops import unary_union

mode = ""
polygons = defaultdict(list)
weights = defaultdict(lambda: defaultdict(float))
areas = {}
with open(sys.argv[1]) as f:
    for line in f:
        item = line.split()
        if item[0] == "M":
            mode = item[1]
        elif item[0] == "P":
            xy = list(map(float, item[2:]))
            polygons[item[1]].append(Polygon(list(zip(xy[0::2], xy[1::2]))))
        elif item[0] == "C":
            x0, y0, dx, dy, weight = map(float, item[2:])
            weights[item[1]][(x0, y0, dx, dy)] += weight
        elif item[0] == "A":
            areas[item[1]] = float(item[2])

worst = (0.0, "")


def check(got, want, what):
    global worst
    error = abs(got - want) / max(1.0, abs(want))
    if error > worst[0]:
        worst = (error, f"{what}: {got!r} against {want!r}")


if not weights:
    worst = (1.0, "no link at all")
for zone, cells in weights.items():
    shape = unary_union(polygons[zone])
    covered = {c: box(c[0], c[1], c[0] + c[2], c[1] + c[3]).intersection(shape).area
               for c in cells}
    total = sum(covered.values())
    for c, weight in cells.items():
        want = covered[c] / (c[2] * c[3])
        if mode == "constant":
            want /= total
        check(weight, want, f"zone {zone} cell {c}")
    if mode == "exfiltration":
        check(areas.get(zone, -1.0), total, f"zone {zone} area")
    else:
        check(sum(w * c[2] * c[3] for c, w in cells.items()), 1.0, f"zone {zone} sum")
# The areas are kept in 4-byte reals.
print("ok" if worst[0] < 1e-5 else worst[1])
