"""Each linked cell's share of its zone against shapely: the cell's area
inside the union of the zone's polygons over that of all its linked cells.
Input lines: "P zone x y x y ..." (a polygon), "C zone x0 y0 dx dy share"
(a link: the cell's lower-left corner and size, the share it got; a cell
linked twice adds its shares). Prints "ok" or the worst mismatch."""
import sys
from collections import defaultdict

from shapely.geometry import Polygon, box
from shapely.ops import unary_union

polygons = defaultdict(list)
shares = defaultdict(lambda: defaultdict(float))
with open(sys.argv[1]) as f:
    for line in f:
        item = line.split()
        if item[0] == "P":
            xy = list(map(float, item[2:]))
            polygons[item[1]].append(Polygon(list(zip(xy[0::2], xy[1::2]))))
        elif item[0] == "C":
            x0, y0, dx, dy, share = map(float, item[2:])
            shares[item[1]][(x0, y0, dx, dy)] += share

worst = (0.0, "")
for zone, cells in shares.items():
    shape = unary_union(polygons[zone])
    areas = {c: box(c[0], c[1], c[0] + c[2], c[1] + c[3]).intersection(shape).area for c in cells}
    total = sum(areas.values())
    for c, share in cells.items():
        error = abs(share - areas[c] / total)
        if error > worst[0]:
            worst = (error, f"zone {zone} cell {c}: {share} against {areas[c] / total}")
# The areas are kept in 4-byte reals.
print("ok" if worst[0] < 1e-6 else worst[1])
