"""Mean-value coordinates of points in polygons with holes, by numpy.

Built from the half-angle form: vertex i of a ring weighs
(tan(a_(i-1) / 2) + tan(a_i / 2)) / r_i, where a_i is the signed angle at the
point between vertices i and i + 1 of its ring and r_i the distance to
vertex i; the weights of all rings are then normalised together.

Input (argv[1]), per case: a line "n m px py", a line of the m + 1 ring
starts (from 1), then n lines "x y". Output (argv[2]): the n weights of each
case on one line.
"""
import sys

import numpy as np


def weights(starts, xy, p):
    w = np.zeros(len(xy))
    for b, e in zip(starts[:-1], starts[1:]):
        ring = np.arange(b - 1, e - 1)
        s = xy[ring] - p
        s_next = np.roll(s, -1, axis=0)
        r = np.hypot(s[:, 0], s[:, 1])
        angle = np.arctan2(s[:, 0] * s_next[:, 1] - s[:, 1] * s_next[:, 0],
                           np.einsum("ij,ij->i", s, s_next))
        half = np.tan(angle / 2.0)
        w[ring] = (np.roll(half, 1) + half) / r
    return w / w.sum()


with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
    lines = iter(f.read().splitlines())
    for head in lines:
        n, m, px, py = head.split()
        n, m = int(n), int(m)
        starts = [int(v) for v in next(lines).split()]
        assert len(starts) == m + 1
        xy = np.array([[float(v) for v in next(lines).split()] for _ in range(n)])
        w = weights(starts, xy, np.array([float(px), float(py)]))
        out.write(" ".join(repr(float(v)) for v in w) + "\n")
