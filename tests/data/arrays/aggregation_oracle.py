"""Independent sums for the level tables of the aggregation, with numpy.

Arguments, repeated once per case: values.raw (float32, nx x ny, x fastest), mask.raw (uint8, same
shape), nx, ny, x0, x1 (the target's columns span [x0, x1] on cells of size 1
from 0; it covers every row), levels.raw (float64), method (7, 8 or 9),
out.raw (float64, one value per level).

Method 7: the stored volume below each level, sum of (z - v) * overlap over
the selected cells below z. Methods 8 and 9: on the row with the smallest
section below the highest selected value (the first such row), the sum of
(z - v) * width, or (z - v)^2 * width, over its selected cells below z.
"""
import sys

import numpy as np


def case(values_file, mask_file, nx, ny, x0, x1, levels_file, method, out):
    nx, ny, method = int(nx), int(ny), int(method)
    x0, x1 = float(x0), float(x1)
    v = np.fromfile(values_file, dtype="<f4").astype(np.float64).reshape(ny, nx)
    sel = (np.fromfile(mask_file, dtype=np.uint8).reshape(ny, nx) & 1) == 1
    z = np.fromfile(levels_file, dtype="<f8")

    left = np.arange(nx, dtype=np.float64)
    width = np.clip(np.minimum(left + 1.0, x1) - np.maximum(left, x0), 0.0, None)
    cols = width > 0
    v, sel, width = v[:, cols], sel[:, cols], width[cols]

    if method == 7:
        w = np.broadcast_to(width, v.shape)[sel]
        vals = v[sel]
        below = vals[None, :] < z[:, None]
        result = ((z[:, None] - vals[None, :]) * w[None, :] * below).sum(axis=1)
    else:
        top = v[sel].max()
        sections = np.where(sel, (top - v) * width, 0.0).sum(axis=1)
        rows = np.flatnonzero(sel.any(axis=1))
        row = rows[np.argmin(sections[rows])]
        vals, w = v[row][sel[row]], width[sel[row]]
        depth = np.clip(z[:, None] - vals[None, :], 0.0, None)
        power = 2 if method == 9 else 1
        result = ((depth ** power) * w[None, :]).sum(axis=1)

    result.astype("<f8").tofile(out)


args = sys.argv[1:]
for k in range(0, len(args), 9):
    case(*args[k:k + 9])
