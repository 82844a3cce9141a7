"""Colebrook-White friction factors by scipy's bracketing root finder.

Reads lines "k_over_d reynolds" from argv[1] and writes one lambda per line
(repr, full precision) to argv[2]. The equation is solved as written,
1/sqrt(l) = -2 log10(k/D / 3.7 + 2.51 / (Re sqrt(l))), for l in [1e-4, 1].
"""
import math
import sys

from scipy.optimize import brentq


def residual(lam, kd, re):
    return 1.0 / math.sqrt(lam) + 2.0 * math.log10(kd / 3.7 + 2.51 / (re * math.sqrt(lam)))


with open(sys.argv[1]) as cases, open(sys.argv[2], "w") as out:
    for line in cases:
        kd, re = (float(v) for v in line.split())
        lam = brentq(residual, 1e-4, 1.0, args=(kd, re), xtol=1e-18, rtol=1e-15, maxiter=500)
        out.write(repr(lam) + "\n")
