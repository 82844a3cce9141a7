# Random polynomials and their exact derivatives at given points, for the
# finite-difference operators of a grid of cell sizes dx, dy. For each point
# "x y" of the input, one output line:
#   linear value, its d/dx, its d/dy,
#   quadratic value, half of dx^2 u_xx + dy^2 u_yy,
#   quartic value, dx^2 u_xx + dy^2 u_yy.
# Arguments: points dx dy out seed.
import sys

import numpy as np
from numpy.polynomial import polynomial as P

points, dx, dy, out, seed = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], int(sys.argv[5])
rng = np.random.default_rng(seed)
xy = np.loadtxt(points, ndmin=2)
x, y = xy[:, 0], xy[:, 1]
# Centred on the points so that the values stay of order 1.
x0, y0 = x.mean(), y.mean()
u, v = (x - x0) / 10.0, (y - y0) / 10.0


def poly(degree):
    c = np.zeros((degree + 1, degree + 1))
    for i in range(degree + 1):
        for j in range(degree + 1 - i):
            c[i, j] = rng.uniform(-1.0, 1.0)
    return c


def cell_laplacian(c):
    # In x and y, with u = (x - x0) / 10: d/dx = (1/10) d/du.
    cxx = P.polyder(c, 2, axis=0) / 100.0
    cyy = P.polyder(c, 2, axis=1) / 100.0
    return dx * dx * P.polyval2d(u, v, cxx) + dy * dy * P.polyval2d(u, v, cyy)


c1, c2, c4 = poly(1), poly(2), poly(4)
columns = [
    P.polyval2d(u, v, c1),
    P.polyval2d(u, v, P.polyder(c1, 1, axis=0)) / 10.0,
    P.polyval2d(u, v, P.polyder(c1, 1, axis=1)) / 10.0,
    P.polyval2d(u, v, c2),
    0.5 * cell_laplacian(c2),
    P.polyval2d(u, v, c4),
    cell_laplacian(c4),
]
np.savetxt(out, np.column_stack(columns), fmt="%.17g")
