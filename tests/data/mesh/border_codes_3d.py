# Mask bytes and border codes of a 3-D grid of float32 values (i fastest):
# a cell is active where its value is not 0, its byte the low byte of the
# truncated value or 1 where that byte is 0; cells off the outer layer get
# 1, 2, 4, 8, 16, 32 for an inactive neighbour at i-1, i+1, j-1, j+1, k-1,
# k+1. Writes the mask bytes, the codes (int8, i fastest) and the count of
# active cells with code 0 off the outer layer (int32 little-endian).
# Arguments: values nx ny nz out.
import sys

import numpy as np

path, nx, ny, nz, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
v = np.fromfile(path, dtype="<f4").reshape(nz, ny, nx)
active = v != 0
low = (np.trunc(v).astype(np.int64) & 0xFF).astype(np.uint8).view(np.int8)
mask = np.where(active, np.where(low == 0, 1, low), 0).astype(np.int8)
codes = np.zeros_like(mask)
if nx >= 3 and ny >= 3 and nz >= 3:
    c = (slice(1, -1), slice(1, -1), slice(1, -1))
    off = ~active
    code = (
        1 * off[1:-1, 1:-1, :-2]
        + 2 * off[1:-1, 1:-1, 2:]
        + 4 * off[1:-1, :-2, 1:-1]
        + 8 * off[1:-1, 2:, 1:-1]
        + 16 * off[:-2, 1:-1, 1:-1]
        + 32 * off[2:, 1:-1, 1:-1]
    )
    codes[c] = np.where(active[c], code, 0)
    inner = int(np.count_nonzero(active[c] & (code == 0)))
else:
    inner = 0
with open(out, "wb") as f:
    f.write(mask.tobytes())
    f.write(codes.tobytes())
    f.write(np.int32(inner).astype("<i4").tobytes())
