"""Least-norm level corrections of junctions by numpy.linalg.lstsq.

junction_oracle.py <in> <out>
    each line of <in> is "n a_1 .. a_n r_1 .. r_(n-1)"; C is the
    (n - 1) x n matrix whose row k holds a_k in column k and -a_(k+1) in
    column k + 1; writes the minimum-norm solution of C dA = r, one line
    per case, with repr.
"""
import sys

import numpy as np


def main(path_in, path_out):
    with open(path_in) as cases, open(path_out, "w") as out:
        for line in cases:
            v = [float(x) for x in line.split()]
            n = int(v[0])
            a = v[1:1 + n]
            r = v[1 + n:1 + n + n - 1]
            c = np.zeros((n - 1, n))
            for k in range(n - 1):
                c[k, k] = a[k]
                c[k, k + 1] = -a[k + 1]
            da = np.linalg.lstsq(c, np.array(r), rcond=None)[0]
            out.write(" ".join(repr(float(x)) for x in da) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
