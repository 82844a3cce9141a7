"""Cross-section geometry by numpy and scipy, for the 1-D cells' tests.

section_oracle.py circle <in> <out>
    lines "D A": the depth of a circular conduit of diameter D holding the
    wetted area A, by scipy's brentq on A(h) = t r^2 - (r - h) sqrt((D - h) h),
    t = acos(1 - h / r); writes "h P B" (perimeter t D, top width
    2 sqrt((D - h) h)).
table <table> <in> <out>
    the table's rows "h A P": for each area of <in>, numpy.interp of the
    depth and the perimeter along the areas, and the width dA/dh of the
    interval holding the area; writes "h P B".
width <table> <in> <out>
    the table's rows "h W": the area below a depth is the trapezoid
    integral of the width, linear between the rows. For each line "h" or
    "A a" of <in>: the area at depth h, or the depth at area a (brentq on
    that integral); writes "h A".
Numbers are written with repr (full precision).
"""
import math
import sys

import numpy as np
from scipy.optimize import brentq


def circle(path_in, path_out):
    with open(path_in) as cases, open(path_out, "w") as out:
        for line in cases:
            d, a = (float(v) for v in line.split())
            r = d / 2.0

            def area(h):
                t = math.acos(1.0 - h / r)
                return t * r * r - (r - h) * math.sqrt((d - h) * h) - a

            h = brentq(area, 0.0, d, xtol=1e-15, rtol=1e-15, maxiter=500)
            t = math.acos(1.0 - h / r)
            out.write("%r %r %r\n" % (h, t * d, 2.0 * math.sqrt((d - h) * h)))


def table(path_table, path_in, path_out):
    rows = np.loadtxt(path_table, ndmin=2)
    h, a, p = rows[:, 0], rows[:, 1], rows[:, 2]
    with open(path_in) as cases, open(path_out, "w") as out:
        for line in cases:
            x = float(line)
            i = min(max(int(np.searchsorted(a, x, side="right")) - 1, 0), len(a) - 2)
            width = (a[i + 1] - a[i]) / (h[i + 1] - h[i])
            out.write("%r %r %r\n" % (float(np.interp(x, a, h)), float(np.interp(x, a, p)), width))


def width(path_table, path_in, path_out):
    rows = np.loadtxt(path_table, ndmin=2)
    hs, ws = rows[:, 0], rows[:, 1]

    def area(depth):
        x = np.union1d(hs[hs < depth], [hs[0], depth])
        return float(np.trapz(np.interp(x, hs, ws), x))

    with open(path_in) as cases, open(path_out, "w") as out:
        for line in cases:
            words = line.split()
            if words[0] == "A":
                a = float(words[1])
                d = brentq(lambda z: area(z) - a, hs[0], hs[-1], xtol=1e-15, rtol=1e-15)
                out.write("%r %r\n" % (d, a))
            else:
                d = float(words[0])
                out.write("%r %r\n" % (d, area(d)))


if __name__ == "__main__":
    {"circle": circle, "table": table, "width": width}[sys.argv[1]](*sys.argv[2:])
