"""Reads a ".tri" file with numpy alone and prints what it holds.

Usage: check_tri.py FILE
Prints the vertex count, one line "x y z pad flag1 flag2 number flag3" per
vertex (reals with repr), the triangle count and one line of three ids per
triangle; exits 1 when the sizes do not add up.
"""
import sys

import numpy as np

vertex = np.dtype("<f4,<f4,<f4,<f4,<i2,<i2,<i4,<i2")
assert vertex.itemsize == 26

data = open(sys.argv[1], "rb").read()
n = int(np.frombuffer(data, "<i4", 1, 0)[0])
records = np.frombuffer(data, vertex, n, 4)
at = 4 + 26 * n
m = int(np.frombuffer(data, "<i4", 1, at)[0])
triangles = np.frombuffer(data, "<i4", 3 * m, at + 4).reshape(m, 3)
if len(data) != 8 + 26 * n + 12 * m:
    sys.exit(1)
print(n)
for r in records:
    print(" ".join(repr(float(v)) if i < 4 else str(int(v)) for i, v in enumerate(r)))
print(m)
for t in triangles:
    print(" ".join(str(int(v)) for v in t))
