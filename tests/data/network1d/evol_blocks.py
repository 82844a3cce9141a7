# The blocks of a steady driver's ".evol" file: records of four
# little-endian reals (window index, cell number, first and last rate),
# read with numpy. Output: one line per block of equal window index, the
# index and the number of records.
import sys

import numpy as np

records = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 4)
lines = []
start = 0
for k in range(1, len(records) + 1):
    if k == len(records) or records[k, 0] != records[start, 0]:
        lines.append("%d %d\n" % (int(records[start, 0]), k - start))
        start = k
assert np.all(records[:, 1] >= 1)
with open(sys.argv[2], "w") as out:
    out.writelines(lines)
