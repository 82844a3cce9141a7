# Wetted area of cross-section profiles from shapely: each request line is
# n, the n (s, z) pairs of the profile and the water level; the profile's
# polygon is closed high above its two ends and cut below the water line.
import sys

from shapely.geometry import Polygon, box

for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    n = int(v[0])
    pts = [(v[1 + 2 * i], v[2 + 2 * i]) for i in range(n)]
    level = v[1 + 2 * n]
    top = 1e3
    ring = pts + [(pts[-1][0], top), (pts[0][0], top)]
    poly = Polygon(ring)
    if not poly.is_valid:
        sys.exit("profile polygon not valid: %r" % (pts,))
    xs = [p[0] for p in pts]
    water = box(min(xs) - 1, -1e3, max(xs) + 1, level)
    print("%.17g" % poly.intersection(water).area)
