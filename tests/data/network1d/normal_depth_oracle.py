# Normal depth of a rectangular channel by Manning's equation, solved with
# scipy's brentq. Input lines: n B Q S0; output: one depth per line.
import sys

from scipy.optimize import brentq


def depth(n, b, q, s0):
    def residual(h):
        a = b * h
        r = a / (b + 2.0 * h)
        return a * r ** (2.0 / 3.0) * s0 ** 0.5 / n - q

    return brentq(residual, 1e-9, 1e4, xtol=1e-14, rtol=1e-14)


with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
    for line in f:
        if line.strip():
            n, b, q, s0 = map(float, line.split())
            out.write(repr(depth(n, b, q, s0)) + "\n")
