# Errors of scikit-fmm's distance from the centre point of [-1, 1]^2, nodes
# at the cell centres of nx by ny cells spanning the square corner to
# corner. scikit-fmm takes a zero level, so the point is a circle of half a
# cell around it, and its distance plus that half cell is the distance from
# the point: prints the largest and the mean |error| over the grid, in
# units of the x spacing. Arguments: nx ny order.
import sys

import numpy as np
import skfmm

nx, ny, order = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.linspace(-1.0, 1.0, nx)
y = np.linspace(-1.0, 1.0, ny)
dx, dy = x[1] - x[0], y[1] - y[0]
X, Y = np.meshgrid(x, y, indexing="ij")
r = np.hypot(X, Y)
d = skfmm.distance(r - 0.5 * dx, dx=[dx, dy], order=order) + 0.5 * dx
err = np.abs(d - r) / dx
print(f"{err.max():.6f} {err.mean():.6f}")
