# Errors of scikit-fmm's distance to the circle of radius 0.5 on [-1, 1]^2,
# nodes at the cell centres of nx by ny cells spanning the square corner to
# corner: prints the largest and the mean |error| over the grid, in units
# of the x spacing. Arguments: nx ny order.
import sys

import numpy as np
import skfmm

nx, ny, order = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.linspace(-1.0, 1.0, nx)
y = np.linspace(-1.0, 1.0, ny)
dx, dy = x[1] - x[0], y[1] - y[0]
X, Y = np.meshgrid(x, y, indexing="ij")
r = np.hypot(X, Y)
d = np.abs(skfmm.distance(r - 0.5, dx=[dx, dy], order=order))
err = np.abs(d - np.abs(r - 0.5)) / dx
print(f"{err.max():.6f} {err.mean():.6f}")
