"""Exfiltration laws against their closed forms (numpy, g = 9.81).
Input lines: "Z law c1 c2 dx area rate" (a zone and the rate it computed),
then its cells "C depth bottom target" (the target after the removal, from
0). Law 1: rate = c1 sqrt(2g) (L - c2)^1.5 / (N area), L the mean level of
the N wet cells, and each wet cell loses the rate. Laws 2 and 3: each cell
loses c1 dx sqrt(2g) h^1.5 / area, h = depth (+ bottom, law 2) - c2 when
positive. Prints "ok" or the worst mismatch."""
import sys

import numpy as np

g = 9.81
zones = []
with open(sys.argv[1]) as f:
    for line in f:
        item = line.split()
        if item[0] == "Z":
            zones.append((int(item[1]), *map(float, item[2:]), []))
        elif item[0] == "C":
            zones[-1][-1].append(list(map(float, item[1:])))

worst = (0.0, "")


def check(got, want, what):
    global worst
    error = abs(got - want) / max(1.0, abs(want))
    if error > worst[0]:
        worst = (error, f"{what}: {got!r} against {want!r}")


for n, (law, c1, c2, dx, area, rate, cells) in enumerate(zones):
    d, z, target = np.array(cells).T
    if law == 1:
        wet = d > 0
        level = np.mean(d[wet] + z[wet])
        want = c1 * np.sqrt(2 * g) * max(level - c2, 0.0) ** 1.5 / (wet.sum() * area)
        check(rate, want, f"zone {n} rate")
        removed = np.where(wet, want, 0.0)
    else:
        h = d + (z if law == 2 else 0.0) - c2
        removed = np.where(h > 0, c1 * dx * np.sqrt(2 * g) * np.maximum(h, 0.0) ** 1.5 / area, 0.0)
    for k in range(len(d)):
        check(-target[k], removed[k], f"zone {n} cell {k}")
print("ok" if worst[0] < 1e-12 else worst[1])
