"""Values, gradients and Hessians of FUNC elementary functions against mpmath.

Reads one case a line from argv[1]:
    name shape a b value d1..d6 h(1,1) h(1,2) .. h(6,6)
where shape says which arguments are FUNC: "F" f(u), "FF" f(u, w), "FR"
f(u, b), "RF" f(a, u), with u = x1 + x2 x3 and w = x4 + x5 x6 at
x = (a, 0, 1, b, 0, 1). The truth is mpmath.diff, at 40 digits, of the same
function of x1..x6, so no derivative is written out here.

Tolerances: the value and each first derivative 1e-14 relative, the second
derivatives 1e-12 relative to the largest term of the chain rule
f_a u_a,ij + f_ab u_a,i u_b,j (the formulas' arrangements cancel there).
The value of pow_func_func is exp(b log a) in double, as it is computed.
Prints the worst ratio of error to tolerance by function; exits 1 on a miss.
"""
import math
import sys

import mpmath

mpmath.mp.dps = 40


def atan2(y, x, y0, x0):
    # Near the negative x axis the cut of atan2 would lie between the
    # points that mpmath.diff samples; atan2(-y, -x) +- pi is the same
    # function around (y0, x0) with its cut on the other side.
    if x0 < 0:
        return mpmath.atan2(-y, -x) + (mpmath.pi if y0 >= 0 else -mpmath.pi)
    return mpmath.atan2(y, x)


ONE = {
    "acos": mpmath.acos, "asin": mpmath.asin, "atan": mpmath.atan, "cos": mpmath.cos,
    "cosh": mpmath.cosh, "exp": mpmath.exp, "log": mpmath.log, "log10": mpmath.log10,
    "sin": mpmath.sin, "sinh": mpmath.sinh, "sqrt": mpmath.sqrt, "tan": mpmath.tan,
    "tanh": mpmath.tanh,
}


def outer(name, shape, a, b):
    """f as a function of its FUNC arguments, and where they stand."""
    if name in ONE:
        return ONE[name], [a]
    if name.startswith("pow"):
        two = mpmath.power
    elif name.startswith("atan2"):
        # y stands at a and x at b in every shape.
        two = lambda y, x: atan2(y, x, a, b)
    else:
        raise SystemExit("unknown function " + name)
    if shape == "FF":
        return two, [a, b]
    if shape == "FR":
        return (lambda u: two(u, mpmath.mpf(b))), [a]
    return (lambda u: two(mpmath.mpf(a), u)), [b]


def inner(shape, a, b):
    """The FUNC arguments as functions of x1..x6, and the point."""
    u = lambda x: x[0] + x[1] * x[2]
    w = lambda x: x[3] + x[4] * x[5]
    first = b if shape == "RF" else a
    args = [u, w] if shape == "FF" else [u]
    return args, [first, 0.0, 1.0, b if shape == "FF" else 0.0, 0.0, 1.0]


def unit(n, *idx):
    o = [0] * n
    for i in idx:
        o[i] += 1
    return tuple(o)


worst = {}
misses = []
with open(sys.argv[1]) as cases:
    for line in cases:
        parts = line.split()
        name, shape = parts[0], parts[1]
        a, b = float(parts[2]), float(parts[3])
        ours = [float(v) for v in parts[4:]]
        value, grad, hess = ours[0], ours[1:7], ours[7:]
        f, at = outer(name, shape, a, b)
        args, x = inner(shape, a, b)
        x = [mpmath.mpf(v) for v in x]
        F = lambda *xs: f(*[g(xs) for g in args])
        na = len(args)
        fa = [mpmath.diff(f, at, unit(na, p)) for p in range(na)]
        fab = [[mpmath.diff(f, at, unit(na, p, q)) for q in range(na)] for p in range(na)]
        ua = [[mpmath.diff(lambda *xs: g(xs), x, unit(6, i)) for i in range(6)] for g in args]
        uaij = [[[mpmath.diff(lambda *xs: g(xs), x, unit(6, i, j)) for j in range(6)]
                 for i in range(6)] for g in args]

        # mpmath.diff leaves some 1e-40 of the magnitudes at hand where the
        # truth is 0: below this floor a truth counts as 0.
        floor = 1e-30 * max([1] + [abs(v) for v in fa] + [abs(v) for r in fab for v in r])

        def check(what, got, true, scale, tol):
            if not mpmath.isfinite(true) or isinstance(true, mpmath.mpc):
                misses.append((name, a, b, what, "true value not finite", true))
                return
            scale = max(abs(true), scale, floor)
            err = abs(mpmath.mpf(got) - true)
            ratio = 0.0 if err == 0 else (float(err / (tol * scale)) if scale else math.inf)
            key = name
            worst[key] = max(worst.get(key, 0.0), ratio)
            if ratio > 1.0:
                misses.append((name, a, b, what, got, float(true), ratio))

        if name == "pow_func_func":
            want = math.exp(b * math.log(a))
            if value != want:
                misses.append((name, a, b, "value", value, want, "not exp(b log a)"))
        else:
            check("value", value, f(*[mpmath.mpf(v) for v in at]), 0, 1e-14)
        for i in range(6):
            true = mpmath.diff(F, x, unit(6, i))
            terms = [abs(fa[p] * ua[p][i]) for p in range(na)]
            check("d(%d)" % (i + 1), grad[i], true, max(terms), 1e-14)
        k = 0
        for i in range(6):
            for j in range(i, 6):
                true = mpmath.diff(F, x, unit(6, i, j))
                terms = [abs(fa[p] * uaij[p][i][j]) for p in range(na)]
                terms += [abs(fab[p][q] * ua[p][i] * ua[q][j]) for p in range(na) for q in range(na)]
                check("h(%d,%d)" % (i + 1, j + 1), hess[k], true, max(terms), 1e-12)
                k += 1

for key in sorted(worst):
    print("%-16s worst error %.3g of the tolerance" % (key, worst[key]))
for m in misses[:40]:
    print("MISS", *m)
sys.exit(1 if misses else 0)
